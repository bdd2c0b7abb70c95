#pragma once

// Decoding of a meter answer: the text behind the marker letter, filtered down to the
// characters of a number, then converted.

// The value text being decoded; always NUL-terminated, at most 63 characters.
extern char ValueText[64];

// Copies everything after the first `marker` in `text` into ValueText.
// True when ValueText is non-empty afterwards.
bool ExtractValueText(const char *text, char marker);

// After ExtractValueText(text, marker): true when the buffers kept only part of what follows
// the marker and that part holds no '_', so the value itself may have been cut: behind "U"
// and 61 spaces, "12.34_V" keeps only "12". A reading made from it would look plausible and
// be wrong; the caller takes none. `text` is read up to its NUL, however far that is.
bool valueTextCut(const char *text, char marker);

// Writes into ValueText the number characters of `text` up to the first '_',
// with '.' turned into ','. `text` may be ValueText itself.
void FilterValueText(const char *text);

// Reads `text` as a decimal number with ',' as the decimal separator, in 80-bit extended
// precision; `defaultValue` when the whole text is not such a number. Independent of the
// process locale.
long double TextToFloatDef(const char *text, long double defaultValue);
