// The objects behind the C interface's handles, shared by the interface and
// its test instruments.
#pragma once

#include <memory>

#include "file/file.h"
#include "module/module.h"
#include "pull/reader.h"

struct wmh_module {
  std::unique_ptr<wmhost::Module> module;
};

struct wmh_file {
  std::unique_ptr<wmhost::File> file;
};

struct wmh_reader {
  std::unique_ptr<wmhost::Reader> reader;
  const wmhost::File *file = nullptr;
};
