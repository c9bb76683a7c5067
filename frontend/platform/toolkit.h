// What the layer settles in FLTK before drawing anything: the one font
// family every window uses, and the toolkit's options, given here so that
// FLTK never reads or writes its preference files.
#pragma once

// Sets the toolkit up once; every entry point that opens a window calls it.
void PrepareToolkit();

// The face of the forms' font family (Liberation Sans, from Debian's
// fonts-liberation) in the style asked for.
int FormFontFace(bool bold, bool italic);

// The pixel size of a form font height: a negative height is in pixels, a
// positive one in points at 96 pixels per inch.
int FormFontSize(int height);

// The pixel size at 96 pixels per inch of a font size in half-points (rich
// text's unit), kept within 1 to 144 pixels whatever the size asked for.
int HalfPointsToPixels(int halfPoints);
