#include "commands.h"

const Subcommand kSubcommands[] = {
    {"list", "[--file PATH] [--hour H]", runList},
    {"charge", "[--table N] START END", runCharge},
    {nullptr, nullptr, nullptr},
};
