// The executable of a program whose code is a module (program_launcher.h).
#include "platform/linux/program_launcher.h"

int main(int argc, char** argv) {
    return vertavo::runProgramModule(VERTAVO_PROGRAM_NAME, argc, argv);
}
