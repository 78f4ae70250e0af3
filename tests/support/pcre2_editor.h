// PCRE2 reading an expression as the editor's search reads it: lines end at CR, LF or CR LF,
// which "." does not take and ^ and $ match at, case is ignored, and \s is a space or a tab.
// The yardstick of the search's tests and benchmarks.
#pragma once
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// What ACode finds over AText, one match after another as (start, count), as the search
// steps: after an empty match one character further, over a CR LF pair at once.
inline std::vector<std::pair<int, int>> Pcre2EditorMatches(const TPcre2Code& ACode, const std::u16string& AText) {
  std::vector<std::pair<int, int>> r;
  pcre2_match_data_16* data = pcre2_match_data_create_from_pattern_16(ACode.get(), nullptr);
  const auto text = reinterpret_cast<PCRE2_SPTR16>(AText.data());
  for (size_t start = 0; start <= AText.size();) {
    if (pcre2_match_16(ACode.get(), text, AText.size(), start, 0, data, nullptr) < 0) break;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer_16(data);
    r.emplace_back(static_cast<int>(ov[0]), static_cast<int>(ov[1] - ov[0]));
    const bool crlf = ov[0] + 1 < AText.size() && AText[ov[0]] == u'\r' && AText[ov[0] + 1] == u'\n';
    start = ov[1] > ov[0] ? ov[1] : ov[0] + (crlf ? 2 : 1);
  }
  pcre2_match_data_free_16(data);
  return r;
}

}  // namespace zv::test
