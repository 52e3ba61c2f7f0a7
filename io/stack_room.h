// Room on the stack for the libraries the programs start (fontconfig's
// parser, FreeType's glyph programs, the video encoders), which need more
// than the smallest limits give (ulimit -s 64) though nothing of ours does.
#pragma once

namespace qurve::io {

// Where only the soft stack limit is small, raises it, and the main
// thread's stack grows up to the limit in force; threads started later get
// a stack of their own size whatever the limit. A hard limit that small
// stays as it is. Call first thing in main().
void MakeRoomOnTheStack();

}  // namespace qurve::io
