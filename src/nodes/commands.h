#pragma once

// Every command record the module sends to the trading library.

#include "nodes/future_commands.h"
#include "nodes/md_commands.h"
#include "nodes/security_commands.h"
#include "nodes/user_command.h"
