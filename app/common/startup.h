#pragma once

namespace korvane {

// Everything start-up does before the application object exists, in its fixed order:
// holding the log's first lines, configuration step, working folders, log sink, the four global
// facts, each page's preparation (start defaults of every catalogue entry), and the interface zoom.
void prepareBeforeApplication();

// The steps that read and write the program's files, in their order: everything of
// prepareBeforeApplication but the network library and the zoom, which touch the process.
void prepareFiles();

// The steps one by one, for tests.
void holdLog();
void createWorkingFolders();
void openLog();
// Reads the mirror table (./app/Settings/mirrors.json) and logs what it could not take.
void loadMirrorTable();
// Reads the school's shared folder (KORVANE_SHARE, app/Settings/school.json), logs what it
// could not take and names the share once.
void loadSchoolShare();
void recordGlobalFacts();
void preparePages();

} // namespace korvane
