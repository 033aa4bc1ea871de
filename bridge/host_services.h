// The general host services, RegisterOperation and PostNotice among them.
#pragma once
#include "bridge/host_catalogue.h"
