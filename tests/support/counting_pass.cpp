/*
 * Defines saver::passWork to add one to a file-local count that tests read and reset.
 */
#include "tests/support/counting_pass.h"

#include "saver/frm_ssaver.h"

namespace testing_support {
namespace {
std::int64_t passes = 0;
}  // namespace

std::int64_t passCount() { return passes; }
void resetPassCount() { passes = 0; }

}  // namespace testing_support

void saver::passWork() { ++testing_support::passes; }
