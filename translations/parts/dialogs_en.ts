<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Arrangement</name>
    <message>
        <source>排列文件缺少字段 &quot;%1&quot;</source>
        <translation>The arrangement file lacks the field &quot;%1&quot;</translation>
    </message>
    <message>
        <source>排列文件的字段 &quot;%1&quot; 应为%2</source>
        <translation>The field &quot;%1&quot; of the arrangement file should be %2</translation>
    </message>
    <message>
        <source>整数</source>
        <translation>an integer</translation>
    </message>
    <message>
        <source>不小于 %1 的整数</source>
        <translation>an integer not less than %1</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>text</translation>
    </message>
    <message>
        <source>true 或 false</source>
        <translation>true or false</translation>
    </message>
    <message>
        <source>&quot;#RRGGBB&quot; 形式的颜色</source>
        <translation>a colour in the form &quot;#RRGGBB&quot;</translation>
    </message>
    <message>
        <source>大于 %1 且不大于 %2 的数</source>
        <translation>a number greater than %1 and not greater than %2</translation>
    </message>
    <message>
        <source>%1 到 %2 之间的数</source>
        <translation>a number from %1 to %2</translation>
    </message>
    <message>
        <source>%1 到 %2 之间的整数</source>
        <translation>an integer from %1 to %2</translation>
    </message>
    <message>
        <source>%1 之一</source>
        <translation>one of %1</translation>
    </message>
    <message>
        <source>对象</source>
        <translation>an object</translation>
    </message>
    <message>
        <source>数组</source>
        <translation>an array</translation>
    </message>
    <message>
        <source>排列文件的字段 &quot;%1&quot; 应为对象</source>
        <translation>The field &quot;%1&quot; of the arrangement file should be an object</translation>
    </message>
    <message>
        <source>排列文件不是有效的 JSON (第 %1 个字符: %2)</source>
        <translation>The arrangement file is not valid JSON (character %1: %2)</translation>
    </message>
    <message>
        <source>排列文件的内容应为 JSON 对象</source>
        <translation>The content of the arrangement file should be a JSON object</translation>
    </message>
    <message>
        <source>排列文件的版本 &quot;version&quot; 不受支持 (应为 1 到 %1)</source>
        <translation>The arrangement file version &quot;version&quot; is not supported (should be 1 to %1)</translation>
    </message>
    <message>
        <source>无法读取排列文件 &quot;%1&quot;: %2</source>
        <translation>Cannot read the arrangement file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>无法写入排列文件 &quot;%1&quot;: %2</source>
        <translation>Cannot write the arrangement file &quot;%1&quot;: %2</translation>
    </message>
</context>
<context>
    <name>CaptureHost</name>
    <message>
        <source>抓取的图像无法读取.</source>
        <translation>The captured picture cannot be read.</translation>
    </message>
    <message>
        <source>无法保存图像文件.</source>
        <translation>Cannot save the image file.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 已存在.<byte value="xd"/>
是否替换?</source>
        <translation>&quot;%1&quot; already exists.<byte value="xd"/>
Do you want to replace it?</translation>
    </message>
</context>
<context>
    <name>DataBuilder</name>
    <message>
        <source>无法打开文件 &quot;%1&quot;. %2</source>
        <translation>Cannot open the file &quot;%1&quot;. %2</translation>
    </message>
</context>
<context>
    <name>DialogUtil</name>
    <message>
        <source>底图尺寸过大,请设置较小的长宽.</source>
        <translation>The base image is too large. Please set a smaller width and height.</translation>
    </message>
    <message>
        <source>浏览...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Grabber</name>
    <message>
        <source>无法抓取屏幕图像.</source>
        <translation>Cannot capture the screen.</translation>
    </message>
</context>
<context>
    <name>ImageStore</name>
    <message>
        <source>图像库未打开</source>
        <translation>The image library is not open</translation>
    </message>
    <message>
        <source>图像库有一次未完成的写入 (%1), 需要能写入该文件才能恢复: %2</source>
        <translation>The image library has an incomplete write (%1); write access to the file is needed to recover it: %2</translation>
    </message>
    <message>
        <source>图像库的表 &quot;%1&quot; 缺少列 %2</source>
        <translation>The table &quot;%1&quot; of the image library lacks the columns %2</translation>
    </message>
    <message>
        <source>图像库的编号 0..999998 已全部使用</source>
        <translation>All image library numbers 0..999998 are in use</translation>
    </message>
</context>
<context>
    <name>PictureSource</name>
    <message>
        <source>无法保存图像文件: %1</source>
        <translation>Cannot save the image file: %1</translation>
    </message>
    <message>
        <source>无法编码图像.</source>
        <translation>Cannot encode the image.</translation>
    </message>
    <message>
        <source>无法保存图像文件: %1 (%2)</source>
        <translation>Cannot save the image file: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>TlmBass</name>
    <message>
        <source>内存错误!</source>
        <translation>Memory error!</translation>
    </message>
    <message>
        <source>无法打开文件!</source>
        <translation>Cannot open the file!</translation>
    </message>
    <message>
        <source>无法找到一个免费的声音驱动程序!</source>
        <translation>No free sound driver was found!</translation>
    </message>
    <message>
        <source>样品缓冲丢失!</source>
        <translation>The sample buffer was lost!</translation>
    </message>
    <message>
        <source>句柄无效!</source>
        <translation>Invalid handle!</translation>
    </message>
    <message>
        <source>不支持的样本格式!</source>
        <translation>Unsupported sample format!</translation>
    </message>
    <message>
        <source>无效的位置!</source>
        <translation>Invalid position!</translation>
    </message>
    <message>
        <source>BASS初始化错误.</source>
        <translation>BASS initialisation error.</translation>
    </message>
    <message>
        <source>未被成功调用!</source>
        <translation>Was not called successfully!</translation>
    </message>
    <message>
        <source>暂停任何已初始化!</source>
        <translation>Already initialised or paused!</translation>
    </message>
    <message>
        <source>这不是一个文件流</source>
        <translation>This is not a file stream</translation>
    </message>
    <message>
        <source>没有可用硬件的声音</source>
        <translation>No hardware sound is available</translation>
    </message>
    <message>
        <source>该MOD音乐没有序列数据</source>
        <translation>The MOD music has no sequence data</translation>
    </message>
    <message>
        <source>无法创建文件!</source>
        <translation>Cannot create the file!</translation>
    </message>
    <message>
        <source>该频道是一个解码.</source>
        <translation>The channel is a decoding channel.</translation>
    </message>
    <message>
        <source>连接超时!</source>
        <translation>The connection timed out!</translation>
    </message>
    <message>
        <source>不支持的文件格式!</source>
        <translation>Unsupported file format!</translation>
    </message>
    <message>
        <source>不可用扬声器!</source>
        <translation>The speaker is not available!</translation>
    </message>
    <message>
        <source>该设备正忙!</source>
        <translation>The device is busy!</translation>
    </message>
    <message>
        <source>BASS未被加载.</source>
        <translation>BASS is not loaded.</translation>
    </message>
    <message>
        <source>未知的错误!</source>
        <translation>Unknown error!</translation>
    </message>
</context>
<context>
    <name>moyin::TAddImageForm</name>
    <message>
        <source>添加图像</source>
        <translation>Add Image</translation>
    </message>
    <message>
        <source>添加图像文件到库.</source>
        <translation>Add an image file to the library.</translation>
    </message>
    <message>
        <source>像底图添加图像.</source>
        <translation>Add the picture to the base image.</translation>
    </message>
    <message>
        <source>清扫数据库.</source>
        <translation>Clean up the database.</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>尺寸: %1x%2</source>
        <translation>Size: %1x%2</translation>
    </message>
    <message>
        <source>无法打开文件 &quot;%1&quot;.</source>
        <translation>Cannot open the file &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>所选文件不是有效的PNG图像.</source>
        <translation>The selected file is not a valid PNG image.</translation>
    </message>
    <message>
        <source>图像过大,无法添加到图像库.</source>
        <translation>The image is too large to be added to the image library.</translation>
    </message>
    <message>
        <source>无法编码图像.</source>
        <translation>Cannot encode the image.</translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件未添加到图像库.</source>
        <translation>
            <numerusform>%n file was not added to the image library.</numerusform>
            <numerusform>%n files were not added to the image library.</numerusform>
        </translation>
    </message>
    <message>
        <source>未创建底图无法添加.</source>
        <translation>No base image has been created; cannot add.</translation>
    </message>
    <message>
        <source>图像库中的图像已损坏,无法添加.</source>
        <translation>The image in the image library is damaged and cannot be added.</translation>
    </message>
    <message>
        <source>确定从图像库删除 &quot;%1&quot;?<byte value="xd"/>
删除后无法恢复.</source>
        <translation>Delete &quot;%1&quot; from the image library?<byte value="xd"/>
This cannot be undone.</translation>
    </message>
    <message>
        <source>无法从图像库删除该图像.</source>
        <translation>Cannot delete the image from the image library.</translation>
    </message>
    <message>
        <source>确定将 &quot;%1&quot; 的图像改为 %2x%2?<byte value="xd"/>
图像库中的原图将被替换.</source>
        <translation>Change the image of &quot;%1&quot; to %2x%2?<byte value="xd"/>
The original image in the image library will be replaced.</translation>
    </message>
</context>
<context>
    <name>moyin::TCaptureOverlay</name>
    <message>
        <source>抓取屏幕图像</source>
        <translation>Capture Screen</translation>
    </message>
    <message>
        <source>用作底图</source>
        <translation>Use as Base Image</translation>
    </message>
    <message>
        <source>保存为文件</source>
        <translation>Save as File</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>把选中的区域作为底图 (回车)</source>
        <translation>Use the selected area as the base image (Enter)</translation>
    </message>
    <message>
        <source>把选中的区域保存为图像文件 (Ctrl+S)</source>
        <translation>Save the selected area as an image file (Ctrl+S)</translation>
    </message>
    <message>
        <source>放弃抓取 (Esc 或右键)</source>
        <translation>Cancel the capture (Esc or right click)</translation>
    </message>
    <message>
        <source>按住鼠标左键拖动选择区域    回车: 用作底图    Esc 或右键: 取消</source>
        <translation>Drag with the left mouse button to select an area    Enter: use as base image    Esc or right click: cancel</translation>
    </message>
</context>
<context>
    <name>moyin::TColorEdit</name>
    <message>
        <source>窗口</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>窗口文字</source>
        <translation>Window Text</translation>
    </message>
    <message>
        <source>编辑框</source>
        <translation>Edit Box</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>按钮表面</source>
        <translation>Button Face</translation>
    </message>
    <message>
        <source>按钮文字</source>
        <translation>Button Text</translation>
    </message>
    <message>
        <source>选中</source>
        <translation>Highlight</translation>
    </message>
    <message>
        <source>选中文字</source>
        <translation>Highlighted Text</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Tooltip</translation>
    </message>
    <message>
        <source>提示文字</source>
        <translation>Tooltip Text</translation>
    </message>
    <message>
        <source>高光</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>中间色</source>
        <translation>Mid</translation>
    </message>
    <message>
        <source>暗面</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>阴影</source>
        <translation>Shadow</translation>
    </message>
    <message>
        <source>无颜色</source>
        <translation>No Color</translation>
    </message>
    <message>
        <source>标准颜色</source>
        <translation>Standard Colors</translation>
    </message>
    <message>
        <source>自定义颜色</source>
        <translation>Custom Colors</translation>
    </message>
    <message>
        <source>系统颜色</source>
        <translation>System Colors</translation>
    </message>
    <message>
        <source>其他颜色...</source>
        <translation>More Colors...</translation>
    </message>
</context>
<context>
    <name>moyin::TImageListModel</name>
    <message>
        <source>%1 长=%2 宽=%3</source>
        <translation>%1 height=%2 width=%3</translation>
    </message>
</context>
<context>
    <name>moyin::TImageRowDelegate</name>
    <message>
        <source>长=%1 宽=%2</source>
        <translation>Height=%1 Width=%2</translation>
    </message>
</context>
<context>
    <name>moyin::TNewBaseBitmapForm</name>
    <message>
        <source>新建底图</source>
        <translation>New Base Image</translation>
    </message>
    <message>
        <source>宽: </source>
        <translation>Width: </translation>
    </message>
    <message>
        <source>长: </source>
        <translation>Height: </translation>
    </message>
    <message>
        <source>底色: </source>
        <translation>Background: </translation>
    </message>
    <message>
        <source>请正确设置底图长宽.</source>
        <translation>Please set the width and height of the base image correctly.</translation>
    </message>
</context>
<context>
    <name>moyin::TOpenImageForm</name>
    <message>
        <source>底图</source>
        <translation>Base Image</translation>
    </message>
    <message>
        <source>文件: </source>
        <translation>File: </translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>原图大小</source>
        <translation>Original size</translation>
    </message>
    <message>
        <source>自定义大小</source>
        <translation>Custom size</translation>
    </message>
    <message>
        <source>宽: </source>
        <translation>Width: </translation>
    </message>
    <message>
        <source>长: </source>
        <translation>Height: </translation>
    </message>
    <message>
        <source>长: %1 宽: %2</source>
        <translation>Height: %1 Width: %2</translation>
    </message>
    <message>
        <source>请选择图像文件.</source>
        <translation>Please choose an image file.</translation>
    </message>
    <message>
        <source>请正确设置底图长宽.</source>
        <translation>Please set the width and height of the base image correctly.</translation>
    </message>
    <message>
        <source>所选文件不是可识别的图像.</source>
        <translation>The selected file is not a recognised image.</translation>
    </message>
    <message>
        <source>无法按此大小重绘图像.</source>
        <translation>Cannot redraw the image at this size.</translation>
    </message>
</context>
<context>
    <name>moyin::TPanelBaseEditorForm</name>
    <message>
        <source>原 = </source>
        <translation>Original = </translation>
    </message>
    <message>
        <source>原图</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>更改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>宽: </source>
        <translation>Width: </translation>
    </message>
    <message>
        <source>长: </source>
        <translation>Height: </translation>
    </message>
    <message>
        <source>透明</source>
        <translation>Transparent</translation>
    </message>
    <message>
        <source>不透明</source>
        <translation>Opaque</translation>
    </message>
    <message>
        <source>透明度: %1</source>
        <translation>Transparency: %1</translation>
    </message>
    <message>
        <source>未创建底图.</source>
        <translation>No base image has been created.</translation>
    </message>
    <message>
        <source>更改底图大小</source>
        <translation>Change Base Image Size</translation>
    </message>
    <message>
        <source>更改底图透明度</source>
        <translation>Change Base Image Transparency</translation>
    </message>
    <message>
        <source>原 = 宽: %1长: %2</source>
        <translation>Original = Width: %1 Height: %2</translation>
    </message>
    <message>
        <source>底图大小设置错误.</source>
        <translation>The base image size is set wrongly.</translation>
    </message>
    <message>
        <source>即可保存当前底图?<byte value="xd"/>
确定保存?</source>
        <translation>Save the current base image now?<byte value="xd"/>
Confirm saving?</translation>
    </message>
</context>
<context>
    <name>moyin::TlmMessageBox</name>
    <message>
        <source>隐藏详细信息...</source>
        <translation>Hide Details...</translation>
    </message>
    <message>
        <source>显示详细信息...</source>
        <translation>Show Details...</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>询问</source>
        <translation>Question</translation>
    </message>
</context>
</TS>
