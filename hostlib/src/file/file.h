// Every kind of file object and how each is opened, for those that use
// more than one of them.
#ifndef WORDMARC_HOST_FILE_H
#define WORDMARC_HOST_FILE_H

#include "file/call_log.h"
#include "file/descriptor_file.h"
#include "file/host_file_slots.h"
#include "file/memory_file.h"
#include "file/open_file.h"
#include "file/stream_file.h"

#endif
