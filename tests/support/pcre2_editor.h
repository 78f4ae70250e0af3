// PCRE2 reading an expression as the editor's search reads it: lines end at CR, LF or CR LF,
// which "." does not take and ^ and $ match at, case is ignored, and \s is a space or a tab.
// The yardstick of the search's tests and benchmarks.
#pragma once
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>
#include <string>

namespace zv::test {

using TPcre2Code = std::unique_ptr<pcre2_code_16, decltype(&pcre2_code_free_16)>;

// The expression compiled; null when PCRE2 refuses it.
inline TPcre2Code Pcre2EditorCode(const std::u16string& APattern) {
  std::u16string pattern;
  for (size_t i = 0; i < APattern.size(); ++i) {
    if (APattern[i] == u'\\' && i + 1 < APattern.size()) {
      if (APattern[++i] == u's') pattern += u"[ \\t]";
      else pattern += std::u16string{u'\\', APattern[i]};
    } else {
      pattern += APattern[i];
    }
  }
  pcre2_compile_context_16* context = pcre2_compile_context_create_16(nullptr);
  pcre2_set_newline_16(context, PCRE2_NEWLINE_ANYCRLF);
  int error;
  PCRE2_SIZE offset;
  pcre2_code_16* code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.data()), pattern.size(),
                                         PCRE2_MULTILINE | PCRE2_CASELESS, &error, &offset, context);
  pcre2_compile_context_free_16(context);
  return TPcre2Code(code, &pcre2_code_free_16);
}

}  // namespace zv::test
