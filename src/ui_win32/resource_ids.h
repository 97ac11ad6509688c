#pragma once
// Identifiers of the Windows face's resources, shared by orvenna.rc and the
// code that loads them.

// The program's icon; the lowest icon identifier, so Explorer shows it.
#define IDI_ORVENNA 1
// The browse buttons' picture.
#define IDB_BINOCULARS 101
