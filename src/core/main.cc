// vorn: a full-screen FTP client for terminals.
#include "core/startup.h"

int main(int argc, char **argv) {
    vorn::vorn_main(argc, argv);
}
