#pragma once

// Every command record the module sends to the trading library.

#include "corvlib/future_commands.h"
#include "corvlib/md_commands.h"
#include "corvlib/security_commands.h"
#include "corvlib/user_command.h"
