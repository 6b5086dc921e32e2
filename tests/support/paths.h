#pragma once
// Where the tests find the repository, the captured server messages and the
// built agent; set by the build.
namespace testpaths {
inline const char* sourceDir() { return ORVANE_SOURCE_DIR; }
inline const char* fixtureDir() { return ORVANE_FIXTURE_DIR; }
inline const char* agentBinary() { return ORVANE_AGENT_BINARY; }
// Preloaded into the player, makes every connect fail as refused.
inline const char* refuseConnectLibrary() { return ORVANE_REFUSE_CONNECT_LIBRARY; }
}  // namespace testpaths
