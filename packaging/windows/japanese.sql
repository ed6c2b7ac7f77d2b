-- The installer's own texts in Japanese, put into the built MSI once its
-- database's code page is 932 (scripts/windows-msi.sh): wixl writes no
-- text outside ASCII into a table, so zk4update.wxs carries English ones
-- that these replace. One statement per line.
UPDATE `Property` SET `Value` = 'ZK4ファームウェアアップデートツール' WHERE `Property` = 'ProductName'
UPDATE `Property` SET `Value` = 'ZK4 RFID リーダライタ（M515V7）のファームウェア更新ツール（デスクトップ版と端末版）' WHERE `Property` = 'ARPCOMMENTS'
UPDATE `Feature` SET `Title` = 'ZK4ファームウェアアップデートツール' WHERE `Feature` = 'Complete'
UPDATE `Shortcut` SET `Name` = 'ZK4ファームウェアアップデートツール', `Description` = 'ZK4 RFID リーダライタのファームウェアを更新します' WHERE `Shortcut` = 'scDesktop'
UPDATE `LaunchCondition` SET `Description` = 'より新しいバージョンの ZK4ファームウェアアップデートツールがインストールされています。' WHERE `Condition` = 'NOT WIX_DOWNGRADE_DETECTED'
UPDATE `LaunchCondition` SET `Description` = 'このプログラムには 64 ビット版の Windows 10 または Windows 11 が必要です。' WHERE `Condition` = 'Installed OR VersionNT64'
