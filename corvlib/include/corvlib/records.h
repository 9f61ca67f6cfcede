#pragma once

// Every record type of the node database, its key and its factories.
#include "corvlib/content_node.h"
#include "corvlib/future_records.h"
#include "corvlib/md_records.h"
#include "corvlib/record_enums.h"
#include "corvlib/record_factories.h"
#include "corvlib/record_keys.h"
#include "corvlib/security_records.h"
