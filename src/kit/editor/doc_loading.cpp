// Loading and saving of the document's text in a code page.
#include <algorithm>
#include <functional>
#include <optional>

#include "kit/editor/edit_document.h"
#include "kit/text/helpers.h"

namespace zv {

namespace {

// The loader reads the bytes in passes of this size; a character cut by a pass's end is
// handed in again at the front of the next one.
constexpr int kPassSize = 64 * 1024;
// Encoded lines are gathered up to about this size before they are written.
constexpr size_t kSaveChunk = 64 * 1024;

// Decodes the stream from its position to its end into AText; APreamble tells whether it
// began with the encoding's preamble. Every byte the decoder did not use is kept for the
// next pass, so that invalid input or replacement characters can never shift the stream.
// With AStrict, bytes the code page cannot decode end the decoding early: answers false.
bool DecodeStream(TKitStream& AStream, TKitEncoding& AEncoding, bool AStrict, TKitWideCharArray& AText,
                  bool& APreamble) {
  const int64_t expected = std::max<int64_t>(AStream.Size() - AStream.Position(), 0);
  // Most code pages give at most one unit per byte; a larger file is refused on the way.
  if (expected <= KitMaxTextLength) AText.reserve(static_cast<size_t>(expected));
  TKitByteArray buf(static_cast<size_t>(std::clamp<int64_t>(expected, 16, kPassSize)));
  TKitDecodeState state;
  state.Strict = AStrict;
  int held = 0;
  int64_t total = 0;
  bool atEnd = false;
  for (;;) {
    while (!atEnd && held < static_cast<int>(buf.size())) {
      const int64_t n = AStream.Read(buf.data() + held, static_cast<int64_t>(buf.size()) - held);
      if (n <= 0) atEnd = true;
      else held += static_cast<int>(n), total += n;
    }
    if (held == 0) break;
    state.Last = atEnd;
    AEncoding.ReadBuffer(AText, static_cast<int>(AText.size()), held, 0, buf, state);
    KitCheckTextGrowth(0, static_cast<int64_t>(AText.size()));
    if (state.Invalid) return false;
    const int used = state.BytesUsed;
    if (used == 0 && !atEnd && held == static_cast<int>(buf.size())) {
      // No character of this code page is that long, but a stateful one may need more
      // bytes before it gives any: the buffer grows rather than the loop spinning.
      buf.resize(buf.size() * 2);
      continue;
    }
    if (used == 0 && atEnd) break;
    std::copy(buf.begin() + used, buf.begin() + held, buf.begin());
    held -= used;
  }
  // A file stream reports a failed read as its end: a text cut short is no text.
  if (total < expected) throw EReadError("Stream read error");
  APreamble = state.PreambleSeen;
  return true;
}

// The kind of the text's first line end; CR LF (the default) for a text without one.
TKitLineSeparator FirstLineEnd(const TKitWideCharArray& AText) {
  const auto end = std::find_if(AText.begin(), AText.end(), [](char16_t c) { return c == KitCR || c == KitLF; });
  if (end == AText.end()) return lsCRLF;
  if (*end == KitLF) return lsLF;
  return end + 1 != AText.end() && end[1] == KitLF ? lsCRLF : lsCR;
}

// Encodes each line with its own line break in the code page into AOut, strictly: a
// character the code page has no bytes for raises EKitEditUnencodable. The writer writes
// nothing for an empty line, so an empty text gives no bytes, not even the mark.
void EncodeText(TKitEditDocument& ADoc, int ACodePage, bool AUsePreamble, TKitMemoryStream& AOut) {
  std::unique_ptr<TKitEncoding> temporary;
  if (ACodePage != ADoc.CodePage()) temporary = TKitEncoding::GetEncoding(ACodePage);
  TKitEncoding& encoding = temporary ? *temporary : ADoc.Encoding();
  TKitWideCharArray units;
  TKitByteArray bytes;
  for (int i = 0; i < ADoc.LinesCount(); ++i) {
    const TKitSegment line = ADoc.GetLineWithCr(i);
    units.resize(static_cast<size_t>(line.Count));
    KitCopySegment(line, units.data());
    int bad = -1;
    encoding.WriteBufferStrict(units, 0, AUsePreamble && i == 0, static_cast<int>(bytes.size()), bytes, line.Count,
                               bad);
    if (bad >= 0) {
      const size_t at = static_cast<size_t>(bad);
      char32_t c = units[at];
      if (c >= 0xD800 && c <= 0xDBFF && at + 1 < units.size() && units[at + 1] >= 0xDC00 && units[at + 1] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (units[at + 1] - 0xDC00);
      const int offset = line.Start + bad;
      throw EKitEditUnencodable(Format("Character U+%04X at offset %d cannot be written in code page %d",
                                       static_cast<unsigned>(c), offset, ACodePage),
                                offset, ACodePage);
    }
    // Passed on in chunks, so that the chunk's size stays a small int.
    if (bytes.size() >= kSaveChunk) {
      AOut.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
      bytes.clear();
    }
  }
  AOut.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace

// --- code page properties ---

void TKitEditDocument::SetCodePage(int AValue) {
  BeginUpdate();
  try {
    if (AValue != CodePage()) {
      FEncoding = TKitEncoding::GetEncoding(AValue);
      FChanges |= dcCodePagePropsChanged;
    }
  } catch (...) {
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

void TKitEditDocument::SetCodePageName(const TKitString& AValue) {
  if (AValue != CodePageName()) FEncoding = TKitEncoding::GetEncoding(AValue);
}

void TKitEditDocument::SetCodePageUsePreamble(bool AValue) {
  BeginUpdate();
  if (AValue != FCodePageUsePreamble) FChanges |= dcCodePagePropsChanged;
  FCodePageUsePreamble = AValue;
  EndUpdate(true);
}

// --- loading ---

void TKitEditDocument::LoadFromFile(const TKitString& AFileName) { LoadFromFile(AFileName, CodePage(), false); }

void TKitEditDocument::LoadFromFile(const TKitString& AFileName, int ACodePage) {
  LoadFromFile(AFileName, ACodePage, false);
}

void TKitEditDocument::LoadFromFile(const TKitString& AFileName, int ADefaultCodePage, bool AUnicodeAutodetect) {
  LoadFile(AFileName, [&](TKitStream& AStream) { LoadFromStream(AStream, ADefaultCodePage, AUnicodeAutodetect); });
}

void TKitEditDocument::LoadFromFileWithFallback(const TKitString& AFileName, int ACodePage, int AFallbackCodePage) {
  LoadFile(AFileName, [&](TKitStream& AStream) { LoadFromStreamWithFallback(AStream, ACodePage, AFallbackCodePage); });
}

void TKitEditDocument::LoadFile(const TKitString& AFileName, const std::function<void(TKitStream&)>& ALoad) {
  CheckReadOnly();
  CheckChangesLock();
  CheckNotInCompound();
  std::unique_ptr<TKitFileStream> file;
  try {
    file = std::make_unique<TKitFileStream>(AFileName, fmOpenRead);
  } catch (const EStreamError& e) {
    throw EKitEditDocError(e.Message());
  }
  ALoad(*file);
}

void TKitEditDocument::LoadFromStream(TKitStream& AStream) { LoadFromStream(AStream, CodePage(), false); }

void TKitEditDocument::LoadFromStream(TKitStream& AStream, int ACodePage) { LoadFromStream(AStream, ACodePage, false); }

void TKitEditDocument::LoadFromStream(TKitStream& AStream, int ADefaultCodePage, bool AUnicodeAutodetect) {
  Load(AStream, ADefaultCodePage, AUnicodeAutodetect, std::nullopt);
}

void TKitEditDocument::LoadFromStreamWithFallback(TKitStream& AStream, int ACodePage, int AFallbackCodePage) {
  Load(AStream, ACodePage, false, AFallbackCodePage);
}

void TKitEditDocument::Load(TKitStream& AStream, int ADefaultCodePage, bool AUnicodeAutodetect,
                            std::optional<int> AFallbackCodePage) {
  CheckReadOnly();
  CheckChangesLock();
  CheckNotInCompound();
  // The whole file is read and decoded before the text is touched: a failure on the way
  // leaves the text, the modified state and the undo history as they were.
  TKitWideCharArray text;
  std::unique_ptr<TKitEncoding> encoding;
  bool preamble = false;
  try {
    int codePage = ADefaultCodePage;
    if (AUnicodeAutodetect) {
      TKitEncodingDetect detect;
      TKitEncoding::TryDetectEncoding(AStream, detect);
      if (detect.Detected) {
        codePage = detect.CodePage;
        preamble = detect.PreambleUsed;
      }
    }
    encoding = TKitEncoding::GetEncoding(codePage);
    const int64_t start = AStream.Position();
    bool seen = false;
    // One pass decodes and checks: only a file the code page cannot read is read again,
    // whole, in the fallback code page, so that no byte of it is replaced.
    if (!DecodeStream(AStream, *encoding, AFallbackCodePage.has_value(), text, seen)) {
      text.clear();
      AStream.SetPosition(start);
      encoding = TKitEncoding::GetEncoding(*AFallbackCodePage);
      DecodeStream(AStream, *encoding, false, text, seen);
    }
    preamble = seen || preamble;
  } catch (const EStreamError& e) {
    throw EKitEditDocError(e.Message());
  } catch (const EKitEncodingError& e) {
    throw EKitEditDocError(e.Message());
  }

  BeginUpdate();
  // The code page describes the file from the refresh on; a refused refresh restores it.
  const bool changedCodePage = encoding->CodePage() != CodePage();
  if (changedCodePage) std::swap(FEncoding, encoding);
  const bool oldPreamble = FCodePageUsePreamble;
  const TKitLineSeparator oldSeparator = FLineSeparator;
  const TKitDocStatusChanges oldChange = FChanges & dcCodePagePropsChanged;
  try {
    if (changedCodePage || preamble != FCodePageUsePreamble) FChanges |= dcCodePagePropsChanged;
    FCodePageUsePreamble = preamble;
    // Lines typed into the file end as its own do: an LF file is saved with LF alone.
    StoreLineSeparator(FirstLineEnd(text));
    RefreshText(text.data(), static_cast<int>(text.size()));
  } catch (...) {
    if (changedCodePage) std::swap(FEncoding, encoding);
    FCodePageUsePreamble = oldPreamble;
    StoreLineSeparator(oldSeparator);
    FChanges = (FChanges & ~dcCodePagePropsChanged) | oldChange;
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

// --- saving ---

void TKitEditDocument::SaveToFile(const TKitString& AFileName) {
  SaveToFile(AFileName, CodePage(), CodePageUsePreamble());
}

void TKitEditDocument::SaveToFile(const TKitString& AFileName, int ACodePage) {
  SaveToFile(AFileName, ACodePage, CodePageUsePreamble());
}

void TKitEditDocument::SaveToStream(TKitStream& AStream) { SaveToStream(AStream, CodePage(), CodePageUsePreamble()); }

void TKitEditDocument::SaveToStream(TKitStream& AStream, int ACodePage) {
  SaveToStream(AStream, ACodePage, CodePageUsePreamble());
}

void TKitEditDocument::SaveToFile(const TKitString& AFileName, int ACodePage, bool AUsePreamble) {
  // Encoded in full first, then put in place of the old file in one step: neither a
  // character the code page cannot encode nor a full disk leaves the old file cut off.
  TKitMemoryStream bytes;
  EncodeText(*this, ACodePage, AUsePreamble, bytes);
  KitReplaceFile(AFileName, bytes.Memory(), bytes.Size());
  SetSavePoint();
}

void TKitEditDocument::SaveToStream(TKitStream& AStream, int ACodePage, bool AUsePreamble) {
  // Encoded in full first: a character the code page cannot encode leaves the stream as it was.
  TKitMemoryStream bytes;
  EncodeText(*this, ACodePage, AUsePreamble, bytes);
  AStream.WriteBuffer(bytes.Memory(), bytes.Size());
  SetSavePoint();
}

// --- Lines proxy ---

void TDocumentStringsProxy::LoadFromFile(const TKitString& AFileName) { FParent->LoadFromFile(AFileName); }

void TDocumentStringsProxy::LoadFromStream(TKitStream& AStream) { FParent->LoadFromStream(AStream); }

void TDocumentStringsProxy::SaveToStream(TKitStream& AStream) { FParent->SaveToStream(AStream); }

}  // namespace zv
