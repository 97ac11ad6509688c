#pragma once
// Identifiers of the Windows face's resources, shared by orvenna.rc and the
// code that loads them.

// The program's icon; the lowest icon identifier, so Explorer shows it.
#define IDI_ORVENNA 1
// The browse buttons' picture, drawn at 16, 20, 24 and 32 pixels.
#define IDB_BINOCULARS 101
#define IDB_BINOCULARS20 102
#define IDB_BINOCULARS24 103
#define IDB_BINOCULARS32 104
