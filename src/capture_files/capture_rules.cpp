/*
 * Decides whether a map folder's run.txt and info.txt add up, in two separate checks.
 * RunAgreesWithInfo recomputes each centre from run.txt's plan and compares it with info.txt as %g
 * text, so values count as equal when they print the same. InfoGridConsistent looks only at
 * info.txt and checks each centre against its left and lower neighbour through OneCellApart. The
 * tolerance is SixDigitSlack of every value involved plus a float term. Both checks walk only the
 * entries present, so a file that was cut short is judged as far as it goes.
 */
#include "capture_files/capture_rules.h"

#include <algorithm>
#include <cmath>

namespace {

// `step` is one cell along the axis that grows, `across` the other axis.
bool OneCellApart(double step, double across, double stepFrom, double stepTo, double acrossFrom, double acrossTo,
                  double cellSize) {
  // Two equal centres are never one cell apart, even with a cell size inside the slack.
  if (stepFrom == stepTo && acrossFrom == acrossTo) return false;
  // The run computes each centre in single precision (a product and a sum),
  // so beside the six digits each centre may be a few units in the last
  // place of a float off: without that, grids the run itself writes fail.
  const double largest = std::max({std::fabs(stepFrom), std::fabs(stepTo), std::fabs(cellSize)});
  // Four units in the last place of a float at the largest magnitude, since a float's unit is at
  // most 2^-23 of its value. With a largest value of 1000 the term is about 0.00048.
  const double floatSlack = std::ldexp(largest, -21);
  const double slack = SixDigitSlack(stepFrom) + SixDigitSlack(stepTo) + SixDigitSlack(cellSize) + floatSlack;
  const double acrossSlack = SixDigitSlack(acrossFrom) + SixDigitSlack(acrossTo) + floatSlack;
  // Example: cell size 100 and centres 100 and 200 give step 100; it passes when within 0.00005 +
  // 0.00005 + 0.00005 + the float term.
  return std::fabs(step - cellSize) <= slack && std::fabs(across) <= acrossSlack;
}

std::string CentreText(const InfoCentre& centre) { return InfoFloatText(centre.x) + " " + InfoFloatText(centre.z); }

}  // namespace

// Example: 1000 gives exponent 3 and unit 0.001, so slack 0.0005, matching %g's 1000.00. If log10
// rounds down to 2.999…, the unit starts at 0.0001 and is raised to 0.001 by the check below.
double SixDigitSlack(double value) {
  const double magnitude = std::fabs(value);
  if (magnitude == 0.0 || !std::isfinite(magnitude)) return 0.0;
  const double exponent = std::floor(std::log10(magnitude));
  // log10 may land a hair below a power of ten; the digit is the printed one.
  double unit = std::pow(10.0, exponent - 5.0);
  if (magnitude >= unit * 1e6) unit *= 10.0;
  return unit / 2.0;
}

bool RunAgreesWithInfo(const RunRecord& run, const InfoFile& info, std::string* why) {
  if (run.cells != info.cells) {
    *why = "run.txt says " + std::to_string(run.cells) + " cells per side, info.txt " + std::to_string(info.cells);
    return false;
  }
  if (run.height != info.tileSide) {
    *why = "run.txt says height " + std::to_string(run.height) + ", info.txt a tile side of " +
           std::to_string(info.tileSide);
    return false;
  }
  // info.txt keeps only six digits of the cell size, so exact bits cannot be compared.
  if (InfoFloatText(run.cellSize) != InfoFloatText(info.cellSize)) {
    *why = "run.txt says cell_size " + RunFloatText(run.cellSize) + ", info.txt " + InfoFloatText(info.cellSize);
    return false;
  }
  // Only centres info.txt lists are compared, so a cut-short file agrees as far as it got.
  for (std::size_t r = 0; r < info.rows.size(); ++r) {
    for (std::size_t c = 0; c < info.rows[r].size(); ++c) {
      const MapPoint planned = RunCellCentre(run, static_cast<int>(r), static_cast<int>(c));
      const InfoCentre& listed = info.rows[r][c];
      if (InfoFloatText(planned.x) != InfoFloatText(listed.x) || InfoFloatText(planned.z) != InfoFloatText(listed.z)) {
        *why = "run.txt puts row " + std::to_string(r) + " column " + std::to_string(c) + " at " +
               InfoFloatText(planned.x) + " " + InfoFloatText(planned.z) + ", info.txt at " + CentreText(listed);
        return false;
      }
    }
  }
  return true;
}

bool InfoGridConsistent(const InfoFile& info, std::string* why) {
  const double s = info.cellSize;
  // Written as !(s > 0) so a NaN fails too; isfinite rejects infinity.
  if (!(s > 0.0) || !std::isfinite(s)) {
    *why = "info.txt cell size " + InfoFloatText(info.cellSize) + " is not a positive number";
    return false;
  }
  const std::string cell = " is not one cell (" + InfoFloatText(info.cellSize) + ") from ";
  for (std::size_t r = 0; r < info.rows.size(); ++r) {
    for (std::size_t c = 0; c < info.rows[r].size(); ++c) {
      const InfoCentre& here = info.rows[r][c];
      const std::string at =
          "info.txt row " + std::to_string(r) + " column " + std::to_string(c) + " centre " + CentreText(here);
      if (c > 0) {
        const InfoCentre& left = info.rows[r][c - 1];
        // Along a row the step is the x difference and z is the across axis.
        if (!OneCellApart(static_cast<double>(here.x) - left.x, static_cast<double>(here.z) - left.z, left.x, here.x,
                          left.z, here.z, s)) {
          *why = at + cell + "column " + std::to_string(c - 1) + " (" + CentreText(left) + ")";
          return false;
        }
      }
      // The row before is checked only where it has this column, so rows of any length are
      // handled.
      if (r > 0 && c < info.rows[r - 1].size()) {
        const InfoCentre& below = info.rows[r - 1][c];
        if (!OneCellApart(static_cast<double>(here.z) - below.z, static_cast<double>(here.x) - below.x, below.z, here.z,
                          below.x, here.x, s)) {
          *why = at + cell + "row " + std::to_string(r - 1) + " (" + CentreText(below) + ")";
          return false;
        }
      }
    }
  }
  return true;
}
