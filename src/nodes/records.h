#pragma once

// Every record type of the node database, its key and its factories.
#include "nodes/content_node.h"
#include "nodes/future_records.h"
#include "nodes/md_records.h"
#include "nodes/record_enums.h"
#include "nodes/record_factories.h"
#include "nodes/record_keys.h"
#include "nodes/security_records.h"
