// The command file's grammar. board.cfg is an example of all of it.
//
//   file   = board+
//   board  = "board" number "{" windows [ "clocksource" "=" word ] [ "hdlcstartaddress" "=" number ]
//            li li "}"
//   li     = "li" number "{" ( "defaultmode" "=" word )+ mode mode "}"      one mode for e1, one for t1
//   mode   = "mode" word "{" ( keyword "=" value )+ "}"
#pragma once

#include "settings.h"

// Stores what the file says. It stops at a syntax error, but goes on after a bad value, so that all of those
// are reported. False after either.
bool ParseCommandFile(std::FILE* file, ConfigSettings& settings);
