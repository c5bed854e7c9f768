/*
 * Holds the table that main searches by name and prints usage from.
 */
#include "commands.h"

const Subcommand kSubcommands[] = {
    {"list", "[--file PATH] [--hour H]", runList},
    {"charge", "[--table N] START END", runCharge},
    {"dial", "[--file PATH] [--session N] [--no-redial] NAME...", runDial},
    {nullptr, nullptr, nullptr},
};
