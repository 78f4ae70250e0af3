// The document's search over a 100,000-line device description (about 4 MB): stepping
// through every match plain, ignoring case and by a regular expression, one regular-expression
// step from a caret in either direction (the engine only runs forward: a backward step reads
// growing windows before the caret), stepping through every match of an expression that can
// take every character in either direction over a part of the text, and replace-all that
// records its undo step, plain over the whole text and by a regular expression in either
// direction over a part of it; a search and replace-all by an expression too costly for the
// engine in places, and by ordinary expressions that go over a line at each start, over
// the shipped example and copies of it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "device_text.h"
#include "kit/editor/edit_document.h"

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

// The shipped example repeated state.range(0) times (1: 53 KB, 5: 263 KB, 19: 1 MB), one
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
// Each in either direction over the example, 5 and 19 copies.
const int kGreedyRows = [] {
  using TRun = void (*)(benchmark::State&, TKitEditSearchDirection, const TKitString&);
  const struct {
    const char* Name;
    TRun Run;
    const char16_t* Pattern;
  } rows[] = {
      {"GreedyReplaceAll/eq", GreedyReplaceAll, u"(.*)=(.*)"},
      {"GreedyReplaceAll/access_rights", GreedyReplaceAll, u".*Access.*Rights"},
      {"GreedyReplaceAll/indented_eq", GreedyReplaceAll, u"\\s*(.*)=(.*)"},
      {"GreedyStepThrough/comment", GreedyStepThrough, u"(.*)//(.*)"},
      {"GreedyStepThrough/value", GreedyStepThrough, u".*Value"},
  };
  for (const auto& r : rows)
    for (const TKitEditSearchDirection dir : {sdForward, sdBackward})
      benchmark::RegisterBenchmark((std::string(r.Name) + (dir == sdForward ? "_forward" : "_backward")).c_str(),
                                   r.Run, dir, TKitString(r.Pattern))
          ->Arg(1)->Arg(5)->Arg(19)->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace
