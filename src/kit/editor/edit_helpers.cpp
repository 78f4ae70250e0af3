/*
 * Collects small editor helpers: clipboard transfer that keeps a block flag, line-end rewriting,
 * drawing and measuring text through a canvas and measured font, parsing colour text, splitting
 * milliseconds into a time of day, packing shortcuts, and drawing the gutter pictures. Text
 * drawing turns a run of UTF-16 units into per-character x positions by summing font advances. The
 * gutter pictures are painted pixel by pixel into images whose transparent colour is magenta,
 * built on first use and kept for the process. Resource names map onto those same cached pictures
 * by position in a name table.
 */
#include "kit/editor/edit_helpers.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "kit/text/strings.h"

namespace zv {

// --- clipboard ---

bool KitClipboardHasText(TKitClipboard& AClipboard) { return AClipboard.HasText(); }

void KitSetClipboardText(TKitClipboard& AClipboard, const TKitString& AText, bool AAsBlock) {
  // An empty text leaves the clipboard's current contents in place instead of clearing it.
  if (AText.empty()) return;
  AClipboard.SetText(AText, AAsBlock);
}

void KitGetClipboardText(TKitClipboard& AClipboard, TKitString& AText, bool& AIsBlock) {
  // Outputs are reset before the call and again on failure, so a failed read always yields an
  // empty text and a false block flag, whatever GetText wrote meanwhile.
  AIsBlock = false;
  AText.clear();
  if (!AClipboard.GetText(AText, AIsBlock)) {
    AText.clear();
    AIsBlock = false;
  }
}

void KitCopySegmentToClipboard(TKitClipboard& AClipboard, const TKitSegment& ASeg, bool AAsBlock) {
  // An invalid segment becomes an empty string, which KitSetClipboardText ignores, so the
  // clipboard keeps its old contents.
  KitSetClipboardText(AClipboard, KitIsValidSegment(ASeg) ? KitSegmentToStr(ASeg) : TKitString(), AAsBlock);
}

TKitString KitWithLineEnds(const TKitString& AText, const TKitString& ASeparator) {
  TKitString out;
  out.reserve(AText.size());
  size_t from = 0;
  // Each pass copies the text up to the next CR or LF, then the separator; the search restarts
  // after the line end just consumed.
  for (size_t at = AText.find_first_of(u"\r\n"); at != TKitString::npos; at = AText.find_first_of(u"\r\n", from)) {
    out.append(AText, from, at - from);
    out += ASeparator;
    // A CR directly followed by LF counts as one line end. For "a\r\nb\nc\r" with separator "\n"
    // the result is "a\nb\nc\n": three line ends, each replaced once.
    from = at + (AText[at] == u'\r' && at + 1 < AText.size() && AText[at + 1] == u'\n' ? 2 : 1);
  }
  // The text after the last line end (possibly empty) is copied unchanged.
  out.append(AText, from, TKitString::npos);
  return out;
}

// --- text output and measuring ---

void KitExtTextOut(TKitCanvas& ACanvas, const TKitRect& ARect, int AX, int AY, const char16_t* AText, int ACount,
                   bool ATransparent, TKitMeasuredFont& AFont, TColor ATextColor, TColor ABkColor) {
  // The background is filled even when there is nothing to draw.
  if (!ATransparent) ACanvas.FillRect(ARect, ABkColor);
  if (ACount <= 0 || AText == nullptr) return;
  // Each character gets its own x position, the running sum of the previous advances from AX; the
  // sum is kept in 64 bits and clamped so a very long run cannot overflow int.
  std::vector<int> xs(static_cast<size_t>(ACount));
  int64_t x = AX;
  for (int i = 0; i < ACount; ++i) {
    xs[static_cast<size_t>(i)] = static_cast<int>(KitClamp<int64_t>(x, INT32_MIN, INT32_MAX));
    x += AFont.CharWidth(AText[i]);
  }
  ACanvas.DrawChars(AText, xs.data(), ACount, AY, AFont, ATextColor);
}

void KitCanvasTextOut(TKitCanvas& ACanvas, const TKitRect& ARect, int AX, const TKitString& AText, int AY,
                      TKitMeasuredFont& AFont, TColor ATextColor, TColor ABkColor) {
  KitExtTextOut(ACanvas, ARect, AX, AY, AText.data(), static_cast<int>(AText.size()), false, AFont, ATextColor,
                ABkColor);
}

void KitGetFontMetrics(TKitMeasuredFont& AFont, int& AAvgWidth, int& ALineHeight, int& AMaxWidth) {
  const TKitTextMetrics& m = AFont.Metrics();
  // The line height includes the external leading, as the view's own line height does.
  ALineHeight = m.Height + m.ExternalLeading;
  AAvgWidth = m.AveCharWidth;
  AMaxWidth = m.MaxCharWidth;
}

void KitGetFontSize(TKitMeasuredFont& AFont, int& AAvgWidth, int& ALineHeight) {
  // The maximum width is only read to satisfy KitGetFontMetrics and is dropped.
  int maxWidth = 0;
  KitGetFontMetrics(AFont, AAvgWidth, ALineHeight, maxWidth);
}

int KitTextWidth(TKitMeasuredFont& AFont, const TKitString& AText) {
  int64_t w = 0;
  for (char16_t c : AText) w += AFont.CharWidth(c);
  // The sum of advances is clamped into [0, INT32_MAX].
  return static_cast<int>(KitClamp<int64_t>(w, 0, INT32_MAX));
}

// --- values ---

namespace {

// Returns the value of one hex digit in either case, or -1 for any other character.
int HexDigit(char16_t C) {
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  return -1;
}

}  // namespace

bool KitSedStrToColor(const TKitString& AText, TColor& AColor) {
  TKitString s = KitTrim(AText);
  if (s.empty()) return false;
  if (s[0] == u'#') {
    s[0] = u'$';
    // A short hex text gets zeros after the '#': "#ABC" becomes "$000ABC". A text longer than
    // seven characters is rejected.
    if (s.size() < 7) s.insert(1, 7 - s.size(), u'0');
    if (s.size() != 7) return false;
    for (size_t i = 1; i < 7; ++i)
      if (HexDigit(s[i]) < 0) return false;
    // "$RRGGBB" read as $00BBGGRR.
    const auto byte = [&](size_t i) { return static_cast<TColor>(HexDigit(s[i]) * 16 + HexDigit(s[i + 1])); };
    // The red pair goes in the low byte: "#FF8000" gives 0x0080FF.
    AColor = byte(1) | (byte(3) << 8) | (byte(5) << 16);
    return true;
  }
  try {
    // Other text is tried as a colour name with "cl" put in front; an unknown name throws, which
    // turns into false with AColor untouched.
    AColor = KitStrToColor(u"cl" + s);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

TKitTimeOfDay KitMSecsToTime(int64_t AMSecs) {
  // The time is taken modulo one day, and a negative remainder is moved up into the day: -1 ms
  // gives 23:59:59.999.
  int64_t ms = AMSecs % 86'400'000;
  if (ms < 0) ms += 86'400'000;
  TKitTimeOfDay t;
  t.MSec = static_cast<int>(ms % 1000);
  t.Second = static_cast<int>(ms / 1000 % 60);
  t.Minute = static_cast<int>(ms / 60'000 % 60);
  t.Hour = static_cast<int>(ms / 3'600'000);
  return t;
}

void KitShortCutToKey(TKitShortCut AShortCut, uint16_t& AKey, TKitShiftState& AShift) {
  // For 0x4041 the key is 0x41 and the shift state holds only Ctrl.
  AKey = AShortCut & 0x1FFF;
  AShift = 0;
  if (AShortCut & 0x2000) AShift |= KitShift(ssShift);
  if (AShortCut & 0x4000) AShift |= KitShift(ssCtrl);
  if (AShortCut & 0x8000) AShift |= KitShift(ssAlt);
}

TKitShortCut KitShortCut(uint16_t AKey, TKitShiftState AShift) {
  // The key is cut to 13 bits so it cannot set a modifier bit; key 0x41 with Ctrl packs to 0x4041,
  // the inverse of KitShortCutToKey.
  uint16_t s = AKey & 0x1FFF;
  if (AShift & KitShift(ssShift)) s |= 0x2000;
  if (AShift & KitShift(ssCtrl)) s |= 0x4000;
  if (AShift & KitShift(ssAlt)) s |= 0x8000;
  return s;
}

// --- gutter glyphs ---

namespace {

// Every pixel not painted keeps this colour, which each image names as transparent.
constexpr TColor kClear = 0xFF00FF;  // the transparent colour of every glyph

struct TGlyphPainter {
  TKitEditImage Img;
  TGlyphPainter(int W, int H) {
    Img.Width = W;
    Img.Height = H;
    // The picture starts fully transparent, W*H pixels in row-major order.
    Img.Pixels.assign(static_cast<size_t>(W) * H, kClear);
    Img.TransparentColor = kClear;
  }
  void Set(int X, int Y, TColor C) {
    // Pixels outside the picture are silently dropped, so shapes may overlap the edges.
    if (X >= 0 && Y >= 0 && X < Img.Width && Y < Img.Height) Img.Pixels[static_cast<size_t>(Y) * Img.Width + X] = C;
  }
  void Rect(int L, int T, int R, int B, TColor C) {
    for (int y = T; y < B; ++y)
      for (int x = L; x < R; ++x) Set(x, y, C);
  }
  void Frame(int L, int T, int R, int B, TColor C) {
    // Draws a one-pixel border on the rectangle's outer rows and columns; R and B are exclusive,
    // as in Rect.
    for (int x = L; x < R; ++x) Set(x, T, C), Set(x, B - 1, C);
    for (int y = T; y < B; ++y) Set(L, y, C), Set(R - 1, y, C);
  }
  // A disc of diameter D at (L, T), with an outline.
  void Disc(int L, int T, int D, TColor Fill, TColor Edge) {
    const double r = D / 2.0;
    for (int y = 0; y < D; ++y)
      for (int x = 0; x < D; ++x) {
        // Each pixel is tested at its centre: within r-1 of the middle it is filled, within r it
        // is edge, so the outline is about one pixel wide. For D = 13, r = 6.5 and fill covers
        // squared distances up to 30.25.
        const double dx = x + 0.5 - r, dy = y + 0.5 - r, d2 = dx * dx + dy * dy;
        if (d2 <= (r - 1) * (r - 1)) Set(L + x, T + y, Fill);
        else if (d2 <= r * r) Set(L + x, T + y, Edge);
      }
  }
  // A right-pointing arrow filling the picture's middle.
  void Arrow(TColor Fill, TColor Edge) {
    // Rows 2 to h-3 are drawn. Rows within 2 of the middle get a shaft from x = 1 to half the
    // width; every drawn row then gets a head that narrows by one pixel per row away from the
    // middle, ending in one edge pixel at x = Width-1-dy.
    const int h = Img.Height, mid = h / 2;
    for (int y = 2; y < h - 2; ++y) {
      const int dy = std::abs(y - mid);
      const int shaftEnd = Img.Width / 2;
      if (dy <= 2) Rect(1, y, shaftEnd, y + 1, Fill);
      for (int x = shaftEnd; x < Img.Width - 1 - dy; ++x) Set(x, y, Fill);
      Set(Img.Width - 1 - dy, y, Edge);
    }
  }
};

// Builds one picture per glyph kind; a value outside the enumeration yields an empty image.
TKitEditImage MakeGlyph(TKitEditGlyph AGlyph) {
  switch (AGlyph) {
    case egBookmark: {
      TGlyphPainter p(14, 16);
      p.Rect(2, 1, 12, 15, 0xE0A040);
      p.Frame(2, 1, 12, 15, 0x804000);
      p.Rect(4, 3, 10, 5, 0xFFE0C0);
      return p.Img;
    }
    case egBreakActive: {
      TGlyphPainter p(13, 13);
      p.Disc(0, 0, 13, 0x2020E0, 0x000080);
      return p.Img;
    }
    case egBreakInactive: {
      TGlyphPainter p(13, 13);
      p.Disc(0, 0, 13, 0xC0C0F0, 0x000080);
      return p.Img;
    }
    case egBreakDisabled: {
      TGlyphPainter p(13, 13);
      p.Disc(0, 0, 13, 0xC0C0C0, 0x606060);
      return p.Img;
    }
    case egFoldPlus:
    // Both fold glyphs share the box and the horizontal bar; only the plus adds the vertical bar.
    case egFoldMinus: {
      TGlyphPainter p(11, 11);
      p.Rect(0, 0, 11, 11, clWhite);
      p.Frame(0, 0, 11, 11, clGray);
      p.Rect(2, 5, 9, 6, clBlack);
      if (AGlyph == egFoldPlus) p.Rect(5, 2, 6, 9, clBlack);
      return p.Img;
    }
    case egWrapLine: {
      TGlyphPainter p(14, 12);
      p.Rect(10, 1, 12, 8, 0x808000);   // down the right side
      p.Rect(3, 6, 12, 8, 0x808000);    // back to the left
      // Four one-pixel-wide columns, each one row shorter at the top and longer at the bottom,
      // form the diagonal head at the left end of the bend.
      for (int i = 0; i < 4; ++i) p.Rect(1 + i, 7 - i, 2 + i, 8 + i, 0x808000);  // the arrow head
      return p.Img;
    }
    case egDebugTop: {
      TGlyphPainter p(14, 14);
      p.Arrow(0x00E0F0, 0x006080);
      return p.Img;
    }
    case egDebugActive: {
      TGlyphPainter p(14, 14);
      p.Arrow(0x40C040, 0x006000);
      return p.Img;
    }
  }
  return {};
}

// The names are in the same order as the enumeration, so a name's index is its glyph value.
const char* const kGlyphNames[] = {"BOOKMARK",  "BREAK_ACTIVE", "BREAK_INACTIVE", "BREAK_DISABLED", "FOLD_PLUS",
                                   "FOLD_MINUS", "WRAP_LINE",    "DBG_TOP",        "DBG_ACTIVE"};

}  // namespace

const TKitEditImage& KitEditGlyph(TKitEditGlyph AGlyph) {
  // The nine pictures are built once, on the first call, by a function-local static, and every
  // later call returns references into that array.
  static const std::array<TKitEditImage, 9> glyphs = [] {
    std::array<TKitEditImage, 9> a;
    for (int i = 0; i < 9; ++i) a[static_cast<size_t>(i)] = MakeGlyph(static_cast<TKitEditGlyph>(i));
    return a;
  }();
  // AGlyph is used as an index without a check, so it must be one of the nine enumeration values.
  return glyphs[static_cast<size_t>(AGlyph)];
}

const TKitEditImage* KitLoadResBitmap(const char* AName) {
  if (AName == nullptr) return nullptr;
  // The name is compared with each of the nine names in turn; a match returns the same cached
  // picture KitEditGlyph gives.
  for (int i = 0; i < 9; ++i)
    if (std::strcmp(AName, kGlyphNames[i]) == 0) return &KitEditGlyph(static_cast<TKitEditGlyph>(i));
  return nullptr;
}

}  // namespace zv
