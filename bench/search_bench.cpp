// The document's search over a 100,000-line device description (about 4 MB): stepping
// through every match plain, ignoring case and by a regular expression, one regular-expression
// step from a caret in either direction (the engine only runs forward: a backward step reads
// growing windows before the caret), stepping through every match of an expression that can
// take every character in either direction over a part of the text, and replace-all that
// records its undo step, plain over the whole text and by a regular expression in either
// direction over a part of it; a search and replace-all by an expression too costly for the
// engine in places, and by ordinary expressions that go over a line at each start, over
// the shipped example and copies of it up to 5 MB, beside PCRE2's interpreter replacing the
// same; a search backward after a costly start at the text's start.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "device_text.h"
#include "kit/editor/edit_document.h"
#include "support/pcre2_editor.h"

using namespace zv;

namespace {

TKitEditDocument& Document() {
  static TKitEditDocument* doc = [] {
    auto* d = new TKitEditDocument;
    const TKitString text = DeviceDescription();
    d->RefreshText(text.data(), static_cast<int>(text.size()));
    return d;
  }();
  return *doc;
}

void StepThrough(benchmark::State& state, TKitEditSearchOptions AOptions, const TKitString& APattern) {
  TKitEditDocument& doc = Document();
  int64_t matches = 0;
  for (auto _ : state) {
    auto st = doc.FindPatternFirst(0, -1, sdForward, AOptions, APattern);
    for (bool found = st != nullptr; found; found = doc.FindPatternNext(*st)) ++matches;
  }
  state.counters["matches"] = benchmark::Counter(static_cast<double>(matches), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(state.iterations() * int64_t{doc.CharsCount()} * 2);
}

void BM_FindAllPlain(benchmark::State& state) { StepThrough(state, {soCaseSensitive}, u"LogicalName"); }
BENCHMARK(BM_FindAllPlain)->Unit(benchmark::kMillisecond);

void BM_FindAllNoCase(benchmark::State& state) { StepThrough(state, {}, u"logicalname"); }
BENCHMARK(BM_FindAllNoCase)->Unit(benchmark::kMillisecond);

void BM_FindAllWholeWords(benchmark::State& state) { StepThrough(state, {soWholeWords}, u"Value"); }
BENCHMARK(BM_FindAllWholeWords)->Unit(benchmark::kMillisecond);

void BM_FindAllRegex(benchmark::State& state) {
  StepThrough(state, {soRegexp, soCaseSensitive}, u"Value=\"[0-9A-F]+\"");
}
BENCHMARK(BM_FindAllRegex)->Unit(benchmark::kMillisecond);

void BM_FindBackwardRegexOneStep(benchmark::State& state) {
  TKitEditDocument& doc = Document();
  for (auto _ : state) {
    auto st = doc.FindPatternFirst(doc.CharsCount(), -1, sdBackward, {soRegexp}, u"<DataObject>");
    benchmark::DoNotOptimize(st);
  }
}
BENCHMARK(BM_FindBackwardRegexOneStep)->Unit(benchmark::kMicrosecond);

// One step from a caret at state.range(0) per mille of the text, forward to the text's end or
// backward to its start; the same distance to the nearest match either way.
void FindOneStep(benchmark::State& state, TKitEditSearchDirection ADirection, const TKitString& APattern) {
  TKitEditDocument& doc = Document();
  const int caret = static_cast<int>(int64_t{doc.CharsCount()} * state.range(0) / 1000);
  for (auto _ : state) {
    auto st = doc.FindPatternFirst(caret, -1, ADirection, {soRegexp}, APattern);
    benchmark::DoNotOptimize(st);
  }
}
BENCHMARK_CAPTURE(FindOneStep, near_forward, sdForward, u"<DataObject>")
    ->Arg(250)->Arg(500)->Arg(999)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FindOneStep, near_backward, sdBackward, u"<DataObject>")
    ->Arg(250)->Arg(500)->Arg(999)->Unit(benchmark::kMicrosecond);
// No match: the whole text on the way is read either way.
BENCHMARK_CAPTURE(FindOneStep, none_forward, sdForward, u"</?Device>")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FindOneStep, none_backward, sdBackward, u"</?Device>")->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ReplaceAll(benchmark::State& state) {
  TKitEditDocument& doc = Document();
  for (auto _ : state) {
    doc.ReplacePatternAll(0, -1, sdForward, {soCaseSensitive}, u"DataItem", u"DataObject", nullptr);
    state.PauseTiming();
    doc.Undo();
    doc.ClearUndo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond);

// The first ACount characters of the device description, one document for each length.
TKitEditDocument& Part(int ACount) {
  static std::map<int, TKitEditDocument*> docs;
  TKitEditDocument*& doc = docs[ACount];
  if (!doc) {
    doc = new TKitEditDocument;
    const TKitString text = DeviceDescription().substr(0, static_cast<size_t>(ACount));
    doc->RefreshText(text.data(), static_cast<int>(text.size()));
  }
  return *doc;
}

// Every match over state.range(0) characters, from the text's start forward or from its end
// backward, of an expression that can take every character: no place in the text bounds
// where a backward step must begin, so it rests on the matches the step before it found.
void StepThroughPart(benchmark::State& state, TKitEditSearchDirection ADirection, const TKitString& APattern) {
  TKitEditDocument& doc = Part(static_cast<int>(state.range(0)));
  int64_t matches = 0;
  for (auto _ : state) {
    const int start = ADirection == sdBackward ? doc.CharsCount() : 0;
    auto st = doc.FindPatternFirst(start, -1, ADirection, {soRegexp}, APattern);
    for (bool found = st != nullptr; found; found = doc.FindPatternNext(*st)) ++matches;
  }
  state.counters["matches"] = benchmark::Counter(static_cast<double>(matches), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(StepThroughPart, quoted_forward, sdForward, u"\"[^\"]*\"")
    ->Arg(16'000)->Arg(256'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StepThroughPart, quoted_backward, sdBackward, u"\"[^\"]*\"")
    ->Arg(16'000)->Arg(256'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StepThroughPart, char_forward, sdForward, u"[^#]")->Arg(16'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StepThroughPart, char_backward, sdBackward, u"[^#]")->Arg(16'000)->Unit(benchmark::kMillisecond);

// Replace-all over state.range(0) characters, from the text's start forward or from its end
// backward, with a callback that counts the matches as the view's does; backward meets the
// same matches, the last one first.
void ReplaceAllPart(benchmark::State& state, TKitEditSearchDirection ADirection, TKitEditSearchOptions AOptions,
                    const TKitString& APattern) {
  TKitEditDocument& doc = Part(static_cast<int>(state.range(0)));
  int64_t replaced = 0;
  for (auto _ : state) {
    const int start = ADirection == sdBackward ? doc.CharsCount() : 0;
    auto st = doc.ReplacePatternAll(start, -1, ADirection, AOptions, u"X", APattern,
                                    [&](TObject*, const TKitEditFindReplaceState&, int&, TKitEditReplaceAction&) {
                                      ++replaced;
                                    });
    state.PauseTiming();
    doc.Undo();
    doc.ClearUndo();
    state.ResumeTiming();
  }
  state.counters["matches"] = benchmark::Counter(static_cast<double>(replaced), benchmark::Counter::kAvgIterations);
}
void ReplaceAllRegex(benchmark::State& state, TKitEditSearchDirection ADirection, const TKitString& APattern) {
  ReplaceAllPart(state, ADirection, {soRegexp}, APattern);
}
BENCHMARK_CAPTURE(ReplaceAllRegex, a_forward, sdForward, u"a")
    ->Arg(16'000)->Arg(64'000)->Arg(256'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReplaceAllRegex, a_backward, sdBackward, u"a")
    ->Arg(16'000)->Arg(64'000)->Arg(256'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReplaceAllRegex, astar_forward, sdForward, u"a*")
    ->Arg(16'000)->Arg(64'000)->Arg(256'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReplaceAllRegex, astar_backward, sdBackward, u"a*")
    ->Arg(16'000)->Arg(64'000)->Arg(256'000)->Unit(benchmark::kMillisecond);
// A plain word, as the view replaces it (with a callback).
void ReplaceAllWord(benchmark::State& state) { ReplaceAllPart(state, sdForward, {soCaseSensitive}, u"Value"); }
BENCHMARK(ReplaceAllWord)->Arg(256'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// An expression whose starts in a run of 25 a's cost more than the engine's bound, over
// state.range(0) repeats of the run and APiece: one search or replace-all, which stops at
// the first run.
TKitEditDocument& Costly(int ARepeats, const TKitString& APiece, int ARun = 25) {
  static std::map<std::pair<int, TKitString>, TKitEditDocument*> docs;
  TKitEditDocument*& doc = docs[{ARepeats, TKitString(ARun, u'a') + APiece}];
  if (!doc) {
    doc = new TKitEditDocument;
    TKitString text;
    for (int i = 0; i < ARepeats; ++i) text += TKitString(ARun, u'a') + APiece;
    doc->RefreshText(text.data(), static_cast<int>(text.size()));
  }
  return *doc;
}
const TKitString kCostly = u"(?:a|a)*b|c";

void CostlyFind(benchmark::State& state, TKitEditSearchDirection ADirection, const TKitString& APiece) {
  TKitEditDocument& doc = Costly(static_cast<int>(state.range(0)), APiece);
  for (auto _ : state) {
    try {
      auto st = doc.FindPatternFirst(ADirection == sdBackward ? doc.CharsCount() : 0, -1, ADirection, {soRegexp},
                                     kCostly);
      benchmark::DoNotOptimize(st);
    } catch (const EKitEditSearchStopped&) {
    }
  }
}
BENCHMARK_CAPTURE(CostlyFind, forward, sdForward, u" c ")->Arg(800)->Arg(3200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CostlyFind, backward, sdBackward, u"c")->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

void CostlyReplaceAll(benchmark::State& state, TKitEditSearchDirection ADirection) {
  TKitEditDocument& doc = Costly(static_cast<int>(state.range(0)), u" c ");
  for (auto _ : state) {
    try {
      doc.ReplacePatternAll(ADirection == sdBackward ? doc.CharsCount() : 0, -1, ADirection, {soRegexp}, u"X",
                            kCostly, [](TObject*, const TKitEditFindReplaceState&, int&, TKitEditReplaceAction&) {});
    } catch (const EKitEditSearchStopped&) {
    }
    state.PauseTiming();
    if (doc.CanUndo()) doc.Undo();
    doc.ClearUndo();
    state.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(CostlyReplaceAll, forward, sdForward)->Arg(800)->Arg(3200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CostlyReplaceAll, backward, sdBackward)->Arg(800)->Arg(3200)->Unit(benchmark::kMillisecond);

// Going backward past a costly place, a search looks for the matches after it stretch by
// stretch from its own start, one stretch per character the expression does not take: a
// run of 25 a's on the first line of the first state.range(0) lines of the device text (a
// "c" in every fourth line's comment), found back to from the end.
void CostlyBackOverText(benchmark::State& state, bool AReplaceAll) {
  static std::map<int, TKitEditDocument*> docs;
  TKitEditDocument*& doc = docs[static_cast<int>(state.range(0))];
  if (!doc) {
    const TKitString device = DeviceDescription();
    size_t end = 0;
    for (int64_t i = 0; i < state.range(0); ++i) end = device.find(u'\n', end) + 1;
    TKitString text = TKitString(25, u'a') + u"\r\n" + device.substr(0, end);
    doc = new TKitEditDocument;
    doc->RefreshText(text.data(), static_cast<int>(text.size()));
  }
  const int n = doc->CharsCount();
  for (auto _ : state) {
    try {
      if (AReplaceAll) {
        doc->ReplacePatternAll(n, -1, sdBackward, {soRegexp}, u"X", kCostly, nullptr);
      } else {
        auto st = doc->FindPatternFirst(n, -1, sdBackward, {soRegexp}, kCostly);
        while (st && doc->FindPatternNext(*st)) {
        }
      }
    } catch (const EKitEditSearchStopped&) {
    }
    state.PauseTiming();
    if (doc->CanUndo()) doc->Undo();
    doc->ClearUndo();
    state.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(CostlyBackOverText, replace_all, true)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CostlyBackOverText, find_previous_to_the_stop, false)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

// Every start nearly costly: a search over about 1 MB of runs of 15 a's, each start in a run
// costing less than a start's bound and all of them together far more than the cap, which
// stops it; backward, a step spends the cap of its windows and that of its walk back.
void NearlyCostly(benchmark::State& state, TKitEditSearchDirection ADirection) {
  TKitEditDocument& doc = Costly(1'000'000 / 18, u" c ", 15);
  for (auto _ : state) {
    try {
      doc.ReplacePatternAll(ADirection == sdBackward ? doc.CharsCount() : 0, -1, ADirection, {soRegexp}, u"X",
                            u"(?:a|a)*b|x", nullptr);
    } catch (const EKitEditSearchStopped&) {
    }
  }
}
BENCHMARK_CAPTURE(NearlyCostly, forward, sdForward)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(NearlyCostly, backward, sdBackward)->Unit(benchmark::kMillisecond)->Iterations(3);

// The shipped example repeated state.range(0) times (1: 53 KB, 19: 1 MB, 95: 5 MB), one
// document for each count.
TKitEditDocument& Example(int ACopies) {
  static std::map<int, TKitEditDocument*> docs;
  TKitEditDocument*& doc = docs[ACopies];
  if (!doc) {
    std::ifstream in(ZV_EXAMPLES_DIR "/meter.txt", std::ios::binary);
    const std::string one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TKitString text;
    for (int i = 0; i < ACopies; ++i) text.append(one.begin(), one.end());
    doc = new TKitEditDocument;
    doc->RefreshText(text.data(), static_cast<int>(text.size()));
  }
  return *doc;
}

// Ordinary expressions that go over a line at each start, over the example: replace-all,
// and F3 through every match, forward from the text's start or backward from its end. No
// start costs much; "stopped" counts the searches that stopped all the same.
void GreedyReplaceAll(benchmark::State& state, TKitEditSearchDirection ADirection, const TKitString& APattern) {
  TKitEditDocument& doc = Example(static_cast<int>(state.range(0)));
  int64_t replaced = 0, stopped = 0;
  for (auto _ : state) {
    try {
      doc.ReplacePatternAll(ADirection == sdBackward ? doc.CharsCount() : 0, -1, ADirection, {soRegexp}, u"X",
                            APattern, [&](TObject*, const TKitEditFindReplaceState&, int&, TKitEditReplaceAction&) {
                              ++replaced;
                            });
    } catch (const EKitEditSearchStopped&) {
      ++stopped;
    }
    state.PauseTiming();
    if (doc.CanUndo()) doc.Undo();
    doc.ClearUndo();
    state.ResumeTiming();
  }
  state.counters["matches"] = benchmark::Counter(static_cast<double>(replaced), benchmark::Counter::kAvgIterations);
  state.counters["stopped"] = benchmark::Counter(static_cast<double>(stopped), benchmark::Counter::kAvgIterations);
}
// Undo of a replace-all, one step: the inverse edits run from the last match back in
// either order the replace-all made them, and give the text its length back.
void UndoReplaceAll(benchmark::State& state, TKitEditSearchDirection ADirection, const TKitString& APattern) {
  TKitEditDocument& doc = Example(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    doc.ReplacePatternAll(ADirection == sdBackward ? doc.CharsCount() : 0, -1, ADirection, {soRegexp}, u"X",
                          APattern, nullptr);
    state.ResumeTiming();
    doc.Undo();
    state.PauseTiming();
    doc.ClearUndo();
    state.ResumeTiming();
  }
}
void GreedyStepThrough(benchmark::State& state, TKitEditSearchDirection ADirection, const TKitString& APattern) {
  TKitEditDocument& doc = Example(static_cast<int>(state.range(0)));
  int64_t matches = 0, stopped = 0;
  for (auto _ : state) {
    try {
      auto st = doc.FindPatternFirst(ADirection == sdBackward ? doc.CharsCount() : 0, -1, ADirection, {soRegexp},
                                     APattern);
      for (bool found = st != nullptr; found; found = doc.FindPatternNext(*st)) ++matches;
    } catch (const EKitEditSearchStopped&) {
      ++stopped;
    }
  }
  state.counters["matches"] = benchmark::Counter(static_cast<double>(matches), benchmark::Counter::kAvgIterations);
  state.counters["stopped"] = benchmark::Counter(static_cast<double>(stopped), benchmark::Counter::kAvgIterations);
}
// The same replace-all by PCRE2's interpreter, reading the expression as the search does:
// the text with every match replaced, from a copy of it as the document's text is.
void Pcre2ReplaceAll(benchmark::State& state, TKitEditSearchDirection, const TKitString& APattern) {
  TKitEditDocument& doc = Example(static_cast<int>(state.range(0)));
  const TKitString text = KitSegmentToStr(KitWholeSegment(doc.Chars()));
  const test::TPcre2Code code = test::Pcre2EditorCode(APattern);
  if (!code) {
    state.SkipWithError("PCRE2 does not compile the expression");
    return;
  }
  pcre2_match_data_16* data = pcre2_match_data_create_from_pattern_16(code.get(), nullptr);
  TKitString out(text.size() + 16, u' ');
  int64_t replaced = 0;
  for (auto _ : state) {
    PCRE2_SIZE size = out.size();
    const int rc = pcre2_substitute_16(code.get(), reinterpret_cast<PCRE2_SPTR16>(text.data()), text.size(), 0,
                                       PCRE2_SUBSTITUTE_GLOBAL, data, nullptr, reinterpret_cast<PCRE2_SPTR16>(u"X"),
                                       1, reinterpret_cast<PCRE2_UCHAR16*>(out.data()), &size);
    replaced += rc;
  }
  pcre2_match_data_free_16(data);
  state.counters["matches"] = benchmark::Counter(static_cast<double>(replaced), benchmark::Counter::kAvgIterations);
}
// Each expression's replace-all in either direction and PCRE2's, then F3 and Shift+F3 through
// its matches, over 1 MB and 5 MB of the example: the ones of this benchmark since it was
// written, those that stopped over long texts (at 1 MB: \s+(.*)= and the others before
// spaced_none, at 5 MB those up to client_line too), one at each start of their run or line, and
// items that together take every character before a must-have literal, so that no place in
// the text bounds a backward step's window.
const int kGreedyRows = [] {
  const struct {
    const char* Name;
    const char16_t* Pattern;
  } rows[] = {
      {"eq", u"(.*)=(.*)"},
      {"access_rights", u".*Access.*Rights"},
      {"indented_eq", u"\\s*(.*)=(.*)"},
      {"comment", u"(.*)//(.*)"},
      {"value", u".*Value"},
      {"spaced_eq", u"\\s+(.*)="},
      {"blanks_eq", u" +(.*)="},
      {"class_eq", u"[ \\t]+(.*)="},
      {"spaced_quote", u"\\s+(.*)\""},
      {"spaced_value", u"\\s+.*Value"},
      {"spaced_none", u"\\s+(.*)[~^]"},
      {"two_or_more", u".{2,}Name"},
      {"trimmed_eq", u"\\s*(.*?)\\s*=\\s*(.*)"},
      {"client_line", u"[^\\n]*client[^\\n]*"},
      {"to_tag", u"[^<]*<"},
      {"to_eq", u"[^=]+="},
      {"to_quote", u"[^\"]*\""},
  };
  using TRun = void (*)(benchmark::State&, TKitEditSearchDirection, const TKitString&);
  const auto add = [](const std::string& AName, TRun ARun, TKitEditSearchDirection ADir, const char16_t* APattern) {
    benchmark::RegisterBenchmark(AName.c_str(), ARun, ADir, TKitString(APattern))
        ->Arg(19)->Arg(95)->Unit(benchmark::kMillisecond);
  };
  for (const auto& r : rows) {
    add(std::string("GreedyReplaceAll/") + r.Name + "_forward", GreedyReplaceAll, sdForward, r.Pattern);
    add(std::string("GreedyReplaceAll/") + r.Name + "_backward", GreedyReplaceAll, sdBackward, r.Pattern);
    add(std::string("GreedyReplaceAll/") + r.Name + "_pcre2", Pcre2ReplaceAll, sdForward, r.Pattern);
  }
  for (const char* name : {"eq", "value", "to_tag"}) {
    for (const auto& r : rows) {
      if (std::string(r.Name) != name) continue;
      add(std::string("UndoReplaceAll/") + r.Name + "_forward", UndoReplaceAll, sdForward, r.Pattern);
      add(std::string("UndoReplaceAll/") + r.Name + "_backward", UndoReplaceAll, sdBackward, r.Pattern);
    }
  }
  for (const auto& r : rows) {
    add(std::string("GreedyStepThrough/") + r.Name + "_forward", GreedyStepThrough, sdForward, r.Pattern);
    add(std::string("GreedyStepThrough/") + r.Name + "_backward", GreedyStepThrough, sdBackward, r.Pattern);
  }
  return 0;
}();

// A start too costly for the engine at the text's start, 26 a's, then b, state.range(0) x's
// and c: forward, a search stops there at once; backward, once its pass or its windows
// stopped there, it walks back over what follows, which it searched once already.
void BackAfterStop(benchmark::State& state, TKitEditSearchDirection ADirection, bool AReplaceAll) {
  static std::map<int, TKitEditDocument*> docs;
  TKitEditDocument*& doc = docs[static_cast<int>(state.range(0))];
  if (!doc) {
    const TKitString text = TKitString(26, u'a') + u"b" + TKitString(static_cast<size_t>(state.range(0)), u'x') + u"c";
    doc = new TKitEditDocument;
    doc->RefreshText(text.data(), static_cast<int>(text.size()));
  }
  const int from = ADirection == sdBackward ? doc->CharsCount() : 0;
  for (auto _ : state) {
    try {
      if (AReplaceAll) {
        doc->ReplacePatternAll(from, -1, ADirection, {soRegexp}, u"X", u"(?:a|a)*c", nullptr);
      } else {
        auto st = doc->FindPatternFirst(from, -1, ADirection, {soRegexp}, u"(?:a|a)*c\\d");
        benchmark::DoNotOptimize(st);
      }
    } catch (const EKitEditSearchStopped&) {
    }
    state.PauseTiming();
    if (doc->CanUndo()) doc->Undo();
    doc->ClearUndo();
    state.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(BackAfterStop, replace_all_forward, sdForward, true)
    ->Arg(50'000)->Arg(200'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BackAfterStop, replace_all_backward, sdBackward, true)
    ->Arg(50'000)->Arg(200'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BackAfterStop, find_next, sdForward, false)
    ->Arg(50'000)->Arg(200'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BackAfterStop, find_previous, sdBackward, false)
    ->Arg(50'000)->Arg(200'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
