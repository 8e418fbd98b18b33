// What the module says about itself: the version text, the information
// query, and the FileInfo record of document open.
#ifndef WORDMARC_MODULE_INFO_H
#define WORDMARC_MODULE_INFO_H

#include <cstdint>

#include "wordmarc.h"

namespace wm {

// A NUL, the version text, its NUL: the exported pointer addresses the first NUL.
extern const char kVersionBytes[28];

// Answers type at out: WM_INFO_ANSWERED, or WM_INFO_NOT_ANSWERED.
int32_t AnswerInfo(void *out, uint16_t type);

// Writes bytes 0-7 and the name at byte 24, and nothing else of the record.
void FillFileInfo(FileInfo *info);

}  // namespace wm

#endif
