// An expression and a text (separated by the first 0 byte) through the matcher: first
// match, the following ones, ranges with NeedMore, and in character mode substitution,
// split and replace. Results stay inside the range searched, the group bounds are
// consistent, an answer without NeedMore stays the same over a longer range, and a
// pathological expression ends within the matcher's step budget. A search from a short
// text finds what anchored attempts at each start find; so does a search for a match that
// starts by a last start, over the text with one of its codes repeated into a run that
// puts the next code on or beside the end of a stretch of the must-have literal's scan.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit_regex_fuzz_common.h"

using namespace zv;
using namespace zv::fuzz;

namespace {

// A pathological expression shows itself within a few thousand steps as well as within
// the engine's million, at a fraction of the time per match.
constexpr int64_t kStepBudget = 4000;

// The ends of the stretches the scan for the must-have literal reads past a last start, as
// far from it as these.
constexpr int kStretchEnds[] = {64, 192, 448, 960};

// What the anchored attempts over a long text may spend together, and what its search may:
// past it the oracle gives up, where the engine's own cap, with its share for each code of
// the run, lets an expression that backtracks over the run at each start spend a million.
constexpr int64_t kLongTextCap = 20000;

// The groups of the last match, (start, length) of each.
std::vector<int> GroupsOf(const TKitRegExp& r) {
  std::vector<int> groups;
  for (int g = 0; g < r.CompiledSubExpCount(); ++g) {
    groups.push_back(r.GetMatchPos(g));
    groups.push_back(r.GetMatchLen(g));
  }
  return groups;
}

// The search for a match that starts at ALastStart at the latest against anchored attempts
// at each start from AOffset to it: the first that matches, with the same groups; where the
// search gave up, no start before that place matches.
void CheckLastStart(TKitRegExp& search, TKitRegExp& anchored, int AOffset, int ALastStart) {
  anchored.ShareStepCap(true);
  bool anchoredLimit = false;
  int first = -1;
  std::vector<int> groups;
  for (int p = AOffset; p <= ALastStart && first < 0 && !anchoredLimit; ++p) {
    if (anchored.Exec(p)) {
      first = p;
      groups = GroupsOf(anchored);
    }
    anchoredLimit = anchored.LimitExceeded();
  }
  if (anchoredLimit) return;
  search.ShareStepCap(true);
  const bool found = search.ExecStartingBy(AOffset, -1, ALastStart);
  if (search.LimitExceeded()) {
    Check(first < 0 || first >= search.GaveUpAt());
    return;
  }
  Check(found == (first >= 0));
  if (found) Check(GroupsOf(search) == groups);
}

void CheckGroups(TKitRegExp& r, int lo, int hi) {
  const int pos = r.GetMatchPos(0), len = r.GetMatchLen(0);
  Check(pos >= lo && len >= 0 && pos + len <= hi);
  for (int g = 1; g < r.CompiledSubExpCount(); ++g) {
    const int p = r.GetMatchPos(g);
    if (p < 0) continue;
    Check(p >= lo && r.GetMatchLen(g) >= 0 && p + r.GetMatchLen(g) <= hi);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 4096) return 0;
  const uint8_t mods = data[0];
  const uint8_t where = data[1];
  const char* rest = reinterpret_cast<const char*>(data) + 2;
  const size_t restSize = size - 2;
  const char* zero = static_cast<const char*>(std::memchr(rest, 0, restSize));
  const size_t exprSize = zero ? static_cast<size_t>(zero - rest) : restSize;
  const TKitString expr = KitFromPlatformText(std::string(rest, exprSize));
  const TKitString text = zero ? KitFromPlatformText(std::string(zero + 1, rest + restSize)) : TKitString(u"abcabc");
  if (expr.empty()) return 0;

  TKitRegExp r;
  Setup(r, mods);
  r.SetStepBudget(kStepBudget);
  try {
    r.SetExpression(expr);
  } catch (const EKitRegExprError&) {
    return 0;
  }
  TFuzzCodeSource codes(text);
  if (r.ModifierC()) r.SetInputSource(&codes);
  else r.SetInputText(text);
  TKitRegexSource& in = *r.InputSource();
  const int base = in.BaseIndex, end = in.BaseIndex + in.Count;

  try {
    int matches = 0;
    for (bool ok = r.Exec(); ok && matches < 4; ok = r.ExecNext(), ++matches) CheckGroups(r, base, end);

    // The search finds the first position where an anchored attempt matches, with the same
    // groups: the start hints, the literal searches and the starts a failed one covers skip
    // no match, and a failed start leaves no group set.
    if (text.size() <= 24) {
      TKitRegExp search, anchored;
      Setup(search, mods & ~32);
      Setup(anchored, mods | 32);
      search.SetStepBudget(kStepBudget);
      anchored.SetStepBudget(kStepBudget);
      search.SetExpression(expr);
      anchored.SetExpression(expr);
      search.SetInputSource(&in);
      anchored.SetInputSource(&in);
      const bool found = search.Exec();
      bool anchoredLimit = false;
      int first = -1;
      std::vector<int> groups;
      for (int p = base; p <= end && first < 0; ++p) {
        if (anchored.Exec(p)) {
          first = p;
          for (int g = 0; g < anchored.CompiledSubExpCount(); ++g)
            groups.push_back(anchored.GetMatchPos(g)), groups.push_back(anchored.GetMatchLen(g));
        }
        anchoredLimit = anchoredLimit || anchored.LimitExceeded();
      }
      if (!anchoredLimit && !search.LimitExceeded()) {
        Check(found == (first >= 0));
        for (int g = 0; found && g < search.CompiledSubExpCount(); ++g)
          Check(search.GetMatchPos(g) == groups[2 * g] && search.GetMatchLen(g) == groups[2 * g + 1]);
      }
      // A search that gave up tried every start before that place: none holds a match.
      if (!anchoredLimit && search.LimitExceeded()) Check(first < 0 || first >= search.GaveUpAt());
    }

    // A sub-range, reported with NeedMore.
    const int offset = base + (in.Count == 0 ? 0 : where % (in.Count + 1));
    const int count = (where >> 4) % 8;
    bool needMore = false;
    const bool found = r.Exec(offset, count, needMore);
    if (found) {
      CheckGroups(r, offset, std::min(end, offset + count));
      Check(r.GetMatchPos(0) + r.GetMatchLen(0) < std::min(end, offset + count) || needMore);
    }
    // A search that gave up found nothing, and tells where, with NeedMore.
    Check(!r.LimitExceeded() || (needMore && !found && r.GaveUpAt() >= offset));
    Check(r.LimitExceeded() == (r.GaveUpAt() >= 0));
    // Without NeedMore the answer is final: a longer range gives the same match.
    if (!needMore) {
      const std::vector<int> groups = GroupsOf(r);
      for (int longer : {count + 1, count + 7, -1}) {
        const bool again = r.Exec(offset, longer);
        if (r.LimitExceeded()) continue;
        Check(again == found);
        Check(GroupsOf(r) == groups);
      }
    }

    // The text's code at m repeated into a run from the last start m on, so that the code
    // after it stands on the end of a stretch or one code before or after it; the starts
    // from up to three codes before the run. From the low half of `where` which stretch and
    // which side, from the high half which code.
    if (!text.empty()) {
      const size_t m = (where >> 4) % std::min<size_t>(text.size(), 16);
      const int choice = (where & 15) % 12;
      const int run = kStretchEnds[choice / 3] + choice % 3 - 1;
      const TKitString longText =
          text.substr(0, m) + TKitString(static_cast<size_t>(run), text[m]) + text.substr(m + 1);
      TFuzzCodeSource longCodes(longText);
      TKitRegExp search, anchored;
      Setup(search, mods & ~32);
      Setup(anchored, mods | 32);
      for (TKitRegExp* e : {&search, &anchored}) {
        e->SetStepBudget(kStepBudget);
        e->SetStepCap(kLongTextCap);
        e->SetExpression(expr);
        if (e->ModifierC()) e->SetInputSource(&longCodes);
        else e->SetInputText(longText);
      }
      const int lastStart = search.InputSource()->BaseIndex + static_cast<int>(m);
      CheckLastStart(search, anchored, lastStart - std::min(static_cast<int>(m), 3), lastStart);
    }

    if (!r.ModifierC() && text.size() <= 512) {
      (void)r.Exec();
      (void)r.Substitute(u"[$0|${1}|$&|\\n]");
      TKitStringList pieces;
      r.Split(pieces);
      size_t total = 0;
      for (const TKitString& p : pieces) total += p.size();
      Check(total <= text.size());
      const TKitString replaced = r.Replace(u"<$1>", true);
      (void)replaced;
    }
  } catch (const EKitRegExprError& e) {
    Check(e.ErrorCode == 1014);
  }
  return 0;
}
