#pragma once

// Exit codes shared by the program and the command-line tool, so that an installer or a
// script can tell a data-file failure from any other end.
inline constexpr int kExitOk = 0;
// The program and the tool end with this when a data file cannot be loaded or written.
inline constexpr int kExitDataFile = 3;
