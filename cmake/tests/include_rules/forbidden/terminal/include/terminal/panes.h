// The terminal's seams.
#pragma once
