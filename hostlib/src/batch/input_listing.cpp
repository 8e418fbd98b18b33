#include "batch/input_listing.h"

#include <algorithm>
#include <cctype>

namespace wmhost {
namespace {

namespace fs = std::filesystem;

void ListFolder(const fs::path &folder, std::vector<ListedInput> &out) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    entries.push_back(*it);
  }
  if (ec) {
    out.push_back({folder.string(), "cannot read the folder: " + ec.message()});
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry &a, const fs::directory_entry &b) {
              return a.path().filename() < b.path().filename();
            });
  for (const fs::directory_entry &entry : entries) {
    const fs::path &path = entry.path();
    const fs::file_status own = entry.symlink_status(ec);
    if (ec) {
      // Past what a path can name, say: an error, never passed over.
      out.push_back({path.string(), "cannot be reached: " + ec.message()});
      continue;
    }
    if (fs::is_directory(own)) {
      ListFolder(path, out);
      continue;
    }
    if (!IsDocumentName(path)) continue;
    if (fs::is_symlink(own)) {
      const fs::file_status target = fs::status(path, ec);
      if (!fs::exists(target)) {
        out.push_back({path.string(), "a broken symbolic link"});
        continue;
      }
      if (fs::is_directory(target)) continue;  // links to folders are not followed
    }
    // Anything else with a document's name is opened, and refused with a
    // reason when it is not a regular file.
    out.push_back({path.string(), ""});
  }
}

}  // namespace

bool IsDocumentName(const fs::path &path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".wm";
}

std::vector<ListedInput> ListInputs(const std::vector<std::string> &arguments) {
  std::vector<ListedInput> inputs;
  for (const std::string &argument : arguments) {
    std::error_code ec;
    if (fs::is_directory(argument, ec)) {
      ListFolder(argument, inputs);
    } else {
      inputs.push_back({argument, ""});
    }
  }
  return inputs;
}

}  // namespace wmhost
