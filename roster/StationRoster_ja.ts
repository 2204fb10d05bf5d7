<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>MainWindow</name>
    <message>
        <source>TQ5 Station Roster</source>
        <translation>TQ5 ステーション名簿</translation>
    </message>
    <message>
        <source>ConnectionType</source>
        <translation>接続種別</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>接続先</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>変更</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>再読込</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>0:valid</source>
        <translation>0:有効</translation>
    </message>
    <message>
        <source>1:invalid</source>
        <translation>1:無効</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>IP address</source>
        <translation>IPアドレス</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>シリアル番号</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英語</translation>
    </message>
    <message>
        <source>Japan</source>
        <translation>日本語</translation>
    </message>
    <message>
        <source>Select a list</source>
        <translation>一覧から行を選択してください</translation>
    </message>
    <message>
        <source>Connection Type
Can&apos;t be Changed </source>
        <translation>接続種別は
変更できません </translation>
    </message>
    <message>
        <source>The input IP address is wrong.</source>
        <translation>入力されたIPアドレスが正しくありません。</translation>
    </message>
    <message>
        <source>Target
Can&apos;t be Changed </source>
        <translation>接続先は
変更できません </translation>
    </message>
    <message>
        <source>Registered already.</source>
        <translation>既に登録されています。</translation>
    </message>
    <message>
        <source>Connection prohibited state.</source>
        <translation>接続禁止状態の行だけを削除できます。</translation>
    </message>
    <message>
        <source>Delete?</source>
        <translation>削除しますか？</translation>
    </message>
    <message>
        <source>Quit?</source>
        <translation>終了しますか？</translation>
    </message>
    <message>
        <source>Succeeded.</source>
        <translation>成功しました。</translation>
    </message>
    <message>
        <source>Lock Error</source>
        <translation>ロックエラー</translation>
    </message>
    <message>
        <source>Open Error</source>
        <translation>オープンエラー</translation>
    </message>
</context>
</TS>
