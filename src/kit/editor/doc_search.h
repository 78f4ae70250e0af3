// The document's pattern search and replacement: plain text or a regular expression, with
// case, whole-word and direction options, stepwise or over a whole range, with an optional
// callback per match. A search keeps its state in a TKitEditFindReplaceState that the
// caller holds between steps; the far end of the searched range is a marker, so that it
// follows edits made between the steps (the replacements among them).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "kit/editor/char_seq.h"
#include "kit/editor/gap_storage.h"
#include "kit/editor/markers.h"
#include "kit/editor/view_types.h"
#include "kit/text/regex_source.h"

namespace zv {

class TKitEditDocument;
class TKitRegExp;

// A regular-expression search that ran out of the engine's bounds before it could answer:
// the expression is too costly at Offset (the first place the engine gave up, where a start
// alone ran past its bound, or where the starts of the search together spent the cap), so
// nothing is known of the matches from there on, and none past it in the direction of the
// search is reported. Replace-all raises it with the number of matches it replaced (Replaced),
// those met before that place: forward, the ones found before it; backward, the known ones
// after it. Offset is where that place stands after them.
class EKitEditSearchStopped : public Exception {
 public:
  EKitEditSearchStopped(int AOffset, int AReplaced)
      : Exception(Format("Search stopped at offset %d: the expression is too costly there", AOffset)),
        Offset(AOffset),
        Replaced(AReplaced) {}
  const char* ClassName() const noexcept override { return "EKitEditSearchStopped"; }
  int Offset;
  int Replaced;
};

enum TKitEditSearchOption { soCaseSensitive, soRegexp, soRegexpSubstitute, soWholeWords, soConfirmReplace };
using TKitEditSearchOptions = TKitSet<TKitEditSearchOption, uint8_t>;
enum TKitEditSearchDirection { sdForward, sdBackward };
enum TKitEditReplaceAction { raReplaceAuto, raReplacedByCallback, raGoNext, raCancel };

class TKitEditFindReplaceState;
// Called for each match before it is replaced. It may replace the match itself
// (raReplacedByCallback, with ReplacedCount the length of what it put there), skip it
// (raGoNext) or end the replacement (raCancel).
using TKitEditReplaceEvent = std::function<void(TObject* Sender, const TKitEditFindReplaceState& AState,
                                                int& ReplacedCount, TKitEditReplaceAction& Action)>;

// The document's characters as the regular-expression engine's input, read through the
// engine's window rather than copied.
class TKitRegexCharSeqSource : public TKitRegexSource {
 public:
  explicit TKitRegexCharSeqSource(TKitTextStorage& ASeq);
  // Takes the sequence's current length; the window it holds stays while the text is as
  // it was, so that a search step near the last one reads nothing again.
  void Reset();

  // The characters copied into the window since the source was made, resets included: the
  // text a search read, however often the same part.
  int64_t CharsRead = 0;

 protected:
  void FillBuffer() override;

 private:
  TKitTextStorage& FSeq;
  uint64_t FChanges = 0;  // of the text the window holds
};

// The matches that the forward steps of a backward regular-expression step found in its
// window, kept for the next backward step while the text, the range start and the search
// are as they were: stepping back through them reads the window once.
struct TSearchBackWindow {
  // What the matches rest on.
  struct TKey {
    uint64_t TextChanges = 0;
    int RangeStart = 0;
    TKitString Pattern;
    TKitEditSearchOptions Options;
    TKitString Separators;  // with whole words
    bool operator==(const TKey&) const = default;
  };
  bool Valid = false;
  TKey Key;
  int From = 0;  // where the forward steps began
  std::vector<std::pair<int, int>> Matches;  // (start, count), in text order
  // The groups of each match in turn as the engine gave them when it found it (AppendGroups),
  // so that a step puts the engine back on its match without running it again.
  std::vector<int> Groups;
};

// What a state needs of its document: the engine's input and the private marker
// collection that holds the range end. Freeing it detaches the collection.
class TSearchInternal : public TObject {
 public:
  explicit TSearchInternal(TKitEditDocument& ADoc);
  ~TSearchInternal() override;
  TSearchInternal(const TSearchInternal&) = delete;
  TSearchInternal& operator=(const TSearchInternal&) = delete;

  TKitEditDocument* Doc;
  std::unique_ptr<TKitRegexCharSeqSource> ReSrc;
  IKitMarkersPtr Markers;
  TSearchBackWindow BackWindow;
};

class TKitEditFindReplaceState : public TObject {
 public:
  TKitEditFindReplaceState();
  ~TKitEditFindReplaceState() override;
  TKitEditFindReplaceState(const TKitEditFindReplaceState&) = delete;
  TKitEditFindReplaceState& operator=(const TKitEditFindReplaceState&) = delete;

  // The last match; before the first one, (start offset, 0).
  TKitSegment FoundSegment;
  std::unique_ptr<TKitRegExp> FoundRegex;  // with soRegexp only
  int Start = 0;
  IKitMarkPtr EndM;
  TKitString Pattern;
  TKitString Replacement;
  TKitEditSearchOptions Options;
  TKitEditSearchDirection Direction = sdForward;
  TKitEditReplaceAction LastReplaceAction = raCancel;
  TKitEditReplaceEvent OnReplace;
  std::unique_ptr<TSearchInternal> Internal;
};
using TKitEditFindReplaceStatePtr = std::unique_ptr<TKitEditFindReplaceState>;

}  // namespace zv
