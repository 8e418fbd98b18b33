// The documents of a batch's FILE and DIR arguments: every FILE as
// given, and every *.wm file (any case) in the tree under each DIR.  What
// cannot be looked at (a broken symbolic link with a document's name, a
// folder that cannot be read) is listed with the reason, so that it is
// reported rather than passed over.  Symbolic links to files are followed,
// links to folders are not.
#ifndef WORDMARC_HOST_INPUT_LISTING_H
#define WORDMARC_HOST_INPUT_LISTING_H

#include <filesystem>
#include <string>
#include <vector>

namespace wmhost {

struct ListedInput {
  std::string path;
  std::string problem;  // empty when the entry can be opened as a file
};

// The inputs in argument order; a tree's files sorted by name, folder by folder.
std::vector<ListedInput> ListInputs(const std::vector<std::string> &arguments);

// A name ending in .wm, in any case.
bool IsDocumentName(const std::filesystem::path &path);

}  // namespace wmhost

#endif
