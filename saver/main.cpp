// The module entry only hands control to the toolkit, which builds frmSsaver and raises its
// load event.
#include "platform/program.h"
#include "saver/frm_ssaver.h"

int main(int argc, char** argv) {
    return platform::runProgram(argc, argv,
                                [](platform::Machine machine) { return std::make_unique<saver::FrmSsaver>(machine); });
}
