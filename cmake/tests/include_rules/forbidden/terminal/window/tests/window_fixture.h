// The terminal window's test fixture.
#pragma once
