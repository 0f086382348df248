#pragma once
// Whether the files of a map folder add up, decided in one place for the
// library (before it resumes) and the map tool (before it places a map).
#include <string>

#include "capture_files/capture_files.h"

// Half a unit in the sixth significant digit of `value`: how far a value
// written with %g may lie from the one it stands for. 0 for 0, which %g
// writes exactly.
double SixDigitSlack(double value);

// run.txt agrees with info.txt when info.txt holds what the run would have
// written from run.txt's exact values: the same cells per side and tile
// side, and the same %g text for the cell size and every centre listed.
// False, with the first difference ("run.txt ... , info.txt ...").
bool RunAgreesWithInfo(const RunRecord& run, const InfoFile& info, std::string* why);

// info.txt's grid is consistent when every centre lies one cell from its
// neighbours, to the rounding of six digits (and the few units in the last
// place of a float of the run's own arithmetic): along a row x grows by the cell
// size and z stays, along a column z grows and x stays, neighbouring centres
// are distinct. False, with the line that names the first centre at fault:
// "info.txt row <r> column <c> centre <x> <z> is not one cell (<s>) from
// column <c-1> (<x'> <z'>)", or "... from row <r-1> (...)".
bool InfoGridConsistent(const InfoFile& info, std::string* why);
