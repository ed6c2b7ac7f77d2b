// Handlers of the main window's maintenance menu items that run reader/writer
// commands ("Romバージョン取得", "Bootモードへ", "パワー値の取得", "初期化",
// "工場出荷時設定取得", "工場出荷時設定").
#pragma once

#include "MainWindowCore.h"

void Rom1Click(TMainWindowCore& w);
void Boot1Click(TMainWindowCore& w);
void MnGetPowerClick(TMainWindowCore& w);
void MnInitClick(TMainWindowCore& w);
void MngetInitDataClick(TMainWindowCore& w);
void mnSetFactInitClick(TMainWindowCore& w);
