#pragma once
// The device database fixture folder tests/data/tdb: the errors that loading
// it reports and the lookups it then answers. Loading it file by file and as
// a folder must give the same.

#include "tagdb/TagDB.h"

#include <string>
#include <vector>

namespace tdbfixture {

// The fixture folder, absolute.
std::string folder();
// Its files in the order a folder load takes them: by name without regard to
// case, then the factory subfolder.
std::vector<std::string> filesInLoadOrder();
// The error texts in the order loading gives them, with the absolute paths.
std::vector<std::string> expectedMessages();
// Checks every lookup of the table against a database the folder was loaded
// into under the segment (gtest expectations).
void expectLookups(const TagDB& db, const std::string& segment);

// The items of an error list as texts.
std::vector<std::string> texts(const kest::Value& list);

} // namespace tdbfixture
