/*
 * Copies the arguments after the program path, byte for byte; an argc of 0 gives an empty list.
 */
#include "app/platform/process_arguments.h"

std::vector<std::string> processArguments(int argc, char **argv)
{
    if (argc < 1)
        return {};
    return { argv + 1, argv + argc };
}
