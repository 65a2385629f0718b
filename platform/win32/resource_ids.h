#pragma once
// Resource numbers shared by the resource script and the run time. Plain
// defines, because the resource compiler reads this file too.
#define PURGO_IDI_PROGRAM 1
#define PURGO_IDB_SPLASH 101
#define PURGO_IDB_KIBBO 102
