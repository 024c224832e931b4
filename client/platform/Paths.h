#pragma once
// Where the program keeps its temporary files.

#include <QString>

namespace Paths {
// The folder of the program file, ending with a separator; where that folder is not writable
// (an installed copy), the per-user application data folder instead.
QString workDir();
// Tests run the program "from" a folder of their own.
void setProgramDirForTesting(const QString& dir);
// dir with a trailing native separator.
QString withSeparator(const QString& dir);
} // namespace Paths
