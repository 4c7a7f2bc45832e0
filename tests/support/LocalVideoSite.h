#pragma once

#include <QString>

class TestHttpServer;

// The video site that tests of the real program fetch from: a video page
// whose player asks for its stream, served by a local proxy, and the
// settings the program then starts with.
namespace LocalVideoSite {

extern const QString Page;
extern const QString Stream;
// The page's title, and so the base of the file's name.
extern const QString Title;

// The page and its player script; the stream is the test's own.
void routePage(TestHttpServer& site);

// The user's settings as the Settings dialog would have saved them: all
// traffic through the site's proxy, the save and working folders, the
// profile of new tasks, no update check and no tips. With autoStart, the
// unfinished tasks of the list start with the program.
void saveProgramSettings(quint16 proxyPort, const QString& saveFolder, const QString& workFolder,
                         const QString& profileId, bool autoStart);

} // namespace LocalVideoSite
