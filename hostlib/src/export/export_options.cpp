/*
 * Joins a fixed prefix and the version into the producer name.
 */
#include "export/export_options.h"

namespace wmhost {

std::string ProducerName(const ExportOptions &options) { return "wordmarc/" + options.version; }

}  // namespace wmhost
