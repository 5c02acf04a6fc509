// Where the user guide's HTML page lies, which Help > Quillon Help opens: installed under the
// share folder beside the program's, or in doc/ of the build folder when run from there.
#pragma once

#include <QString>

namespace quillon {

// The guide seen from a program in `programFolder`, as a clean absolute path; empty when none
// of its places holds it. The places: ../share/doc/quillon (a package's /usr/bin),
// ../../share/doc/quillon (an install's PREFIX/opt/quillon) and doc/ (the build folder).
QString userGuidePath(const QString& programFolder);

// The folder the window looks from: the program's own, unless one was set (tests).
QString userGuideProgramFolder();
// An empty folder goes back to the program's own.
void setUserGuideProgramFolder(const QString& folder);

} // namespace quillon
