#include "driver/run_tables.h"
