/*
 * Passes the arguments to mainBlock, whose result becomes the exit status.
 */
#include "shell/forms/MainBlock.h"

int main(int argc, char** argv)
{
    return quorin::shell::mainBlock(argc, argv);
}
