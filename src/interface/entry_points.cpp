// Everything that leaves the module: the 21 entry points and the two data
// objects.  Each entry point checks the pointers it is handed and leaves the
// work to the layer below it.
#include <cstring>

#include "decoder/decoder.h"
#include "decoder/output_routines.h"
#include "input/input_stream.h"
#include "interface/entry_table.h"
#include "interface/module_info.h"
#include "interface/proc_block.h"
#include "wordmarc.h"
#include "wordmarc_layout.h"

// Turns the host's C calls into work for the stream, block and decoder layers. A ProcBlock carries
// what lasts between calls: the user values, the routine slots and the decoder state. A host
// allocates a block, calls VwLocalUp for a stream, registers its routines, opens the document and
// reads it chunk by chunk. Registration has to follow VwLocalUp, because that call resets every
// slot. Null blocks are stopped here, since the block functions below dereference what they get.
static_assert(sizeof(WmOverlayId) == 360);
static_assert(offsetof(WmOverlayId, formatId) == 2);
static_assert(offsetof(WmOverlayId, formatName) == 3);

extern "C" {

// ---- exported data ------------------------------------------------------

// Writable, initialised data: a host may read and change it.
WmOverlayId VwWmOverlayId = {WM_MODULE_ID, WM_FORMAT_ID, WM_FORMAT_NAME, {}};
const char *version = wm::kVersionBytes;

// ---- module ------------------------------------------------------------------

void VwGetRtns(RoutineTable *table, uint16_t count) {
  if (table != nullptr) wm::FillRoutineTable(table, count);
}

int32_t VwGetInfo(void *out, uint16_t type) {
  if (out == nullptr) return WM_INFO_NOT_ANSWERED;
  // The type fixes how much is written, from 2 bytes for the small numbers to 12 for the build
  // date, so out must have room for the type asked.
  return wm::AnswerInfo(out, type);
}

// ---- filter block ---------------------------------------------------------

ProcBlock *VwAllocProc(void) { return wm::AllocateProcBlock(); }

void VwFreeProc(ProcBlock *proc) {
  if (proc != nullptr) wm::FreeProcBlock(proc);
}

void VwSetUser(uint64_t user1, uint64_t user2, ProcBlock *proc) {
  if (proc == nullptr) return;
  proc->user1 = user1;
  proc->user2 = user2;
}

void VwSetSoRtn(uint16_t id, SORoutine routine, ProcBlock *proc) {
  // A null routine is valid here: RegisterRoutine puts the no-op in its place, so registration
  // never leaves a slot null.
  if (proc != nullptr) wm::RegisterRoutine(proc, id, routine);
}

int32_t SODummy(void) { return SO_BREAK_GO_ON; }

// ---- input stream ---------------------------------------------------------

// The slots are reset whether or not the stream could be made.
void VwLocalUp(HostFile *file, InputStream **streamOut, ProcBlock *proc) {
  InputStream *stream = wm::CreateStream(file);
  if (streamOut != nullptr) *streamOut = stream;
  if (proc != nullptr) wm::FillDefaultRoutines(proc);
}

void VwLocalDown(InputStream *stream, HostFile **fileOut) {
  HostFile *file = wm::DestroyStream(stream);
  if (fileOut != nullptr) *fileOut = file;
}

int32_t VwStreamTell(InputStream *stream, int32_t *position) {
  if (stream == nullptr) return WM_POSITION_FAILED;
  // A buffer that starts at offset 4096 with 4096 valid bytes, 4000 of them unread, gives 4096 +
  // 4096 - 4000 = 4192.
  if (position != nullptr) *position = wm::StreamPosition(stream);
  return WM_OK;
}

int32_t VwStreamSeek(InputStream *stream, const int32_t *position) {
  if (stream == nullptr || position == nullptr) return WM_POSITION_FAILED;
  return wm::StreamSeekTo(stream, *position, wm::kSeekSet);
}

// ---- decoding -------------------------------------------------------------

int32_t VwStreamOpen(InputStream *stream, intptr_t, intptr_t, FileInfo *info, ProcBlock *proc) {
  // This comes before the document is looked at, so the host gets the record even when the open is
  // refused.
  if (info != nullptr) wm::FillFileInfo(info);
  if (proc == nullptr) return WM_OPEN_NOT_A_DOCUMENT;
  return wm::OpenDocument(stream, proc->state) ? WM_OK : WM_OPEN_NOT_A_DOCUMENT;
}

int32_t VwStreamSection(InputStream *, ProcBlock *proc) {
  if (proc != nullptr) wm::DeclareSection(proc);
  return WM_OK;
}

int32_t VwStreamRead(InputStream *stream, ProcBlock *proc) {
  // The return value does not tell a host's stop from the end of the document; the host learns of
  // the end through its break routine.
  if (proc != nullptr) wm::DecodeChunk(stream, proc);
  return WM_OK;
}

// ---- saved state ----------------------------------------------------------

void VwGetData(void *save, ProcBlock *proc) {
  if (save == nullptr || proc == nullptr) return;
  std::memcpy(save, &proc->state.saved, sizeof(WmSavedState));
}

void VwSetData(const void *save, ProcBlock *proc) {
  if (save == nullptr || proc == nullptr) return;
  std::memcpy(&proc->state.saved, save, sizeof(WmSavedState));
  // A routine may replace the state in the middle of a chunk, so the note follows the finished
  // copy and decoding goes on from the new values.
  wm::NoteSavedStateReplaced(proc);
}

// ---- entry points with nothing to do --------------------------------------

void VwStreamClose(void) {}
void VwStreamReadRecord(void) {}
int32_t VwDoSpecial(void) { return WM_OK; }
void VwGetSectionDataFunc(void) {}
void VwSetSectionDataFunc(void) {}

}  // extern "C"
