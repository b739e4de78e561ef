#pragma once

// The settings cards of the kit: plain card, option group, switch and accent-button card.
#include "kit/options_setting_card.h"
#include "kit/primary_push_setting_card.h"
#include "kit/setting_card.h"
#include "kit/switch_button.h"
#include "kit/switch_setting_card.h"
