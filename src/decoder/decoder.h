// What the decoder offers the entry points: document open and one chunk of
// decoding.
#ifndef WORDMARC_DECODER_H
#define WORDMARC_DECODER_H

#include "wordmarc.h"
#include "wordmarc_layout.h"

namespace wm {

// Sets the state's defaults and scans from the stream's position for the
// format escape; true when it was found, and the stream is then back at 0.
bool OpenDocument(InputStream *stream, DecoderState &st);

// Decodes until the host's break routine answers SO_BREAK_STOP, or to the end
// of the document.  A null stream makes only the end-of-document break.
void DecodeChunk(InputStream *stream, ProcBlock *proc);

// VwSetData replaced the saved state: a chunk under way on the block must
// not go on from what it kept in registers.
void NoteSavedStateReplaced(ProcBlock *proc);

}  // namespace wm

#endif
