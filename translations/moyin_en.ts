<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Anchor</name>
    <message>
        <source>左上</source>
        <translation>Top Left</translation>
    </message>
    <message>
        <source>上</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>右上</source>
        <translation>Top Right</translation>
    </message>
    <message>
        <source>左</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>居中</source>
        <translation>Center</translation>
    </message>
    <message>
        <source>右</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>左下</source>
        <translation>Bottom Left</translation>
    </message>
    <message>
        <source>下</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>右下</source>
        <translation>Bottom Right</translation>
    </message>
</context>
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
        <translation>Text</translation>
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
    <name>BatchFiles</name>
    <message>
        <source>链接循环</source>
        <translation>Symbolic link loop</translation>
    </message>
    <message>
        <source>链接指向的文件不存在</source>
        <translation>The link points to a file that does not exist</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>文件名不是 UTF-8 编码, 无法打开</source>
        <translation>The file name is not UTF-8 encoded and cannot be opened</translation>
    </message>
    <message>
        <source>无法读取文件列表: %1</source>
        <translation>Cannot read the file list: %1</translation>
    </message>
    <message>
        <source>文件不存在</source>
        <translation>The file does not exist</translation>
    </message>
    <message>
        <source>不是可处理的图像类型</source>
        <translation>Not an image type that can be processed</translation>
    </message>
</context>
<context>
    <name>BatchOutput</name>
    <message>
        <source>重名, 另取了文件名</source>
        <translation>Name already taken, saved under another name</translation>
    </message>
    <message>
        <source>无法写入报告文件 &quot;%1&quot;: %2.</source>
        <translation>Cannot write the report file &quot;%1&quot;: %2.</translation>
    </message>
    <message>
        <source>无法写入 &quot;%1&quot;: %2.</source>
        <translation>Cannot write &quot;%1&quot;: %2.</translation>
    </message>
    <message>
        <source>压缩文件不能替换需处理的图像文件 &quot;%1&quot;.</source>
        <translation>The archive cannot replace the image file to be processed &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>无法写入压缩文件 &quot;%1&quot;: %2.</source>
        <translation>Cannot write the archive &quot;%1&quot;: %2.</translation>
    </message>
    <message>
        <source>无法写入压缩文件 &quot;%1&quot;.</source>
        <translation>Cannot write the archive &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>zlib 错误 %1</source>
        <translation>zlib error %1</translation>
    </message>
    <message>
        <source>无法开始压缩: %1.</source>
        <translation>Cannot start compressing: %1.</translation>
    </message>
    <message>
        <source>压缩数据失败: %1.</source>
        <translation>Compressing the data failed: %1.</translation>
    </message>
</context>
<context>
    <name>BatchPicture</name>
    <message>
        <source>文字标签 %1</source>
        <translation>text label %1</translation>
    </message>
    <message>
        <source>图像标签 %1</source>
        <translation>image label %1</translation>
    </message>
    <message>
        <source>有标签超出图片范围 (%1), 未写出.</source>
        <translation>Labels extend beyond the picture (%1); not written.</translation>
    </message>
    <message>
        <source>有标签超出图片范围 (%1).</source>
        <translation>Labels extend beyond the picture (%1).</translation>
    </message>
    <message>
        <source>有标签超出图像边界</source>
        <translation>Labels extend beyond the image edges</translation>
    </message>
    <message>
        <source>平铺的标签覆盖整张图片</source>
        <translation>A tiled label covers the whole picture</translation>
    </message>
    <message>
        <source>需要先将原图转为灰度</source>
        <translation>The original must first be turned to grayscale</translation>
    </message>
    <message>
        <source>需要删除元数据</source>
        <translation>Metadata must be removed</translation>
    </message>
    <message>
        <source>原图数据不完整</source>
        <translation>The original image data is incomplete</translation>
    </message>
    <message>
        <source>图像过大,无法处理. 宽: %1 高: %2</source>
        <translation>The image is too large to process. Width: %1 Height: %2</translation>
    </message>
    <message>
        <source>自定义大小过大,无法处理. 宽: %1 高: %2</source>
        <translation>The custom size is too large to process. Width: %1 Height: %2</translation>
    </message>
    <message>
        <source>无法编码图像.</source>
        <translation>Cannot encode the image.</translation>
    </message>
    <message>
        <source>无法打开文件: %1</source>
        <translation>Cannot open the file: %1</translation>
    </message>
    <message>
        <source>无法读取文件: %1</source>
        <translation>Cannot read the file: %1</translation>
    </message>
    <message>
        <source>不是可识别的图像文件.</source>
        <translation>Not a recognized image file.</translation>
    </message>
    <message>
        <source>图像数据提前结束, 文件已损坏.</source>
        <translation>The image data ends early; the file is damaged.</translation>
    </message>
    <message>
        <source>内存不足,无法处理图像.</source>
        <translation>Not enough memory to process the image.</translation>
    </message>
</context>
<context>
    <name>BatchSummary</name>
    <message>
        <source>批量处理已完成.</source>
        <translation>Batch processing finished.</translation>
    </message>
    <message>
        <source>已停止处理.</source>
        <translation>Processing was stopped.</translation>
    </message>
    <message>
        <source>共找到 %1 个图像文件, 已写入 %2 个.</source>
        <translation>Image files found: %1, written: %2.</translation>
    </message>
    <message>
        <source>其中 %1 个因重名另取了文件名.</source>
        <translation>Saved under another name because the name was taken: %1.</translation>
    </message>
    <message>
        <source>%1 个不是可识别的图像, 已跳过.</source>
        <translation>Not recognized as images, skipped: %1.</translation>
    </message>
    <message>
        <source>%1 个图像数据不完整, 仍已输出.</source>
        <translation>Incomplete image data, written anyway: %1.</translation>
    </message>
    <message>
        <source>%1 个图像数据不完整, 未输出.</source>
        <translation>Incomplete image data, not written: %1.</translation>
    </message>
    <message>
        <source>%1 个图像上有标签超出图片范围.</source>
        <translation>Images with labels beyond the picture: %1.</translation>
    </message>
    <message>
        <source>%1 个读取或写入失败.</source>
        <translation>Failed to read or write: %1.</translation>
    </message>
    <message>
        <source>%1 个未处理.</source>
        <translation>Not processed: %1.</translation>
    </message>
    <message>
        <source>未替换已有的压缩文件, 本次结果保存为 &quot;%1&quot;.</source>
        <translation>The existing archive was not replaced; the results of this run were saved as &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>不是可识别的图像, 已跳过:</source>
        <translation>Not recognized as images, skipped:</translation>
    </message>
    <message>
        <source>图像过大, 已跳过:</source>
        <translation>Too large, skipped:</translation>
    </message>
    <message>
        <source>图像数据不完整, 仍已输出:</source>
        <translation>Incomplete image data, written anyway:</translation>
    </message>
    <message>
        <source>图像数据不完整, 未输出:</source>
        <translation>Incomplete image data, not written:</translation>
    </message>
    <message>
        <source>读取或写入失败:</source>
        <translation>Failed to read or write:</translation>
    </message>
    <message>
        <source>有标签超出图片范围:</source>
        <translation>Labels extend beyond the picture:</translation>
    </message>
    <message>
        <source>未能无损保留, 已按常规方式处理:</source>
        <translation>Could not be kept lossless, processed the usual way:</translation>
    </message>
    <message>
        <source>%1 个图像过大, 无法处理, 已跳过.</source>
        <translation>Too large to process, skipped: %1.</translation>
    </message>
    <message>
        <source>%1 个图像上有标签超出图片范围, 未输出.</source>
        <translation>Images with labels beyond the picture, not written: %1.</translation>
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
    <name>Cli</name>
    <message>
        <source>注意: --opacity 只在 --gray after 时起作用</source>
        <translation>Note: --opacity only takes effect with --gray after</translation>
    </message>
    <message>
        <source>未确定需处理的图像文件夹. (%1)</source>
        <translation>The image folder to process was not found. (%1)</translation>
    </message>
    <message>
        <source>保存到的压缩文件路径不正确. (%1)</source>
        <translation>The path of the archive to save to is not valid. (%1)</translation>
    </message>
    <message>
        <source>无法创建保存的文件夹 &quot;%1&quot;.</source>
        <translation>Cannot create the output folder &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>已处理 %1 个图像文件, 写入 %2 个</source>
        <translation>Image files processed: %1, written: %2</translation>
    </message>
    <message>
        <source>已停止监视: 共处理 %1 个图像文件, 写入 %2 个.</source>
        <translation>Stopped watching: image files processed in all: %1, written: %2.</translation>
    </message>
    <message>
        <source>警告: %1: %2</source>
        <translation>Warning: %1: %2</translation>
    </message>
    <message>
        <source>未能无损保留, 已按常规方式处理: %1</source>
        <translation>Could not keep the original losslessly, processed the usual way: %1</translation>
    </message>
    <message>
        <source>已处理 %1/%2 个图像文件, 写入 %3 个 -&gt; %4</source>
        <translation>Image files processed: %1/%2, written: %3 -&gt; %4</translation>
    </message>
    <message>
        <source>已有的压缩文件 &quot;%1&quot; 保持不变, 本次的结果写入 &quot;%2&quot;.</source>
        <translation>The existing archive &quot;%1&quot; was left unchanged; the results of this run were written to &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>%1 个图像已损坏 (数据提前结束), 仍已写出:</source>
        <translation>Damaged images (data ends early), written anyway (%1):</translation>
    </message>
    <message>
        <source>%1 个图像已损坏 (数据提前结束), 未写入 (加 --allow-damaged 仍可写出):</source>
        <translation>Damaged images (data ends early), not written (%1; add --allow-damaged to write them anyway):</translation>
    </message>
    <message>
        <source>已停止.</source>
        <translation>Stopped.</translation>
    </message>
    <message>
        <source>无法读取文件 &quot;%1&quot;: %2</source>
        <translation>Cannot read file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 不是普通文件 (只能读取普通文件或指向普通文件的链接).</source>
        <translation>&quot;%1&quot; is not a regular file (only regular files or links to regular files can be read).</translation>
    </message>
    <message>
        <source>图像库文件不存在: %1</source>
        <translation>The image library file does not exist: %1</translation>
    </message>
    <message>
        <source>无法打开图像库 &quot;%1&quot;: %2</source>
        <translation>Cannot open the image library &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>警告: 图像库中没有编号 %1 的图像, 该图像标签不会画出</source>
        <translation>Warning: the image library has no image with ID %1; that image label will not be drawn</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 不是可读取的 PNG 图像, 未添加.</source>
        <translation>&quot;%1&quot; is not a readable PNG image; it was not added.</translation>
    </message>
    <message>
        <source>无法编码图像 &quot;%1&quot;: %2</source>
        <translation>Cannot encode the image &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>图像库中没有编号为 %1 的图像.</source>
        <translation>The image library has no image with ID %1.</translation>
    </message>
    <message>
        <source>无法删除编号为 %1 的图像.</source>
        <translation>Cannot delete the image with ID %1.</translation>
    </message>
    <message>
        <source>无法保存图像文件: %1 (%2)</source>
        <translation>Cannot save the image file: %1 (%2)</translation>
    </message>
    <message>
        <source>图像库 &quot;%1&quot; 出错: %2</source>
        <translation>Error in the image library &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source> (另一个程序正在写入图像库, 等待 10 秒后仍未结束, 请稍后再试.)</source>
        <translation> (Another program is writing to the image library and had not finished after 10 seconds. Please try again later.)</translation>
    </message>
    <message>
        <source>文字标签 %1</source>
        <translation>text label %1</translation>
    </message>
    <message>
        <source>图像标签 %1</source>
        <translation>image label %1</translation>
    </message>
    <message>
        <source>需要删除元数据</source>
        <translation>metadata must be removed</translation>
    </message>
    <message>
        <source>原图数据不完整</source>
        <translation>the original picture is incomplete</translation>
    </message>
    <message>
        <source>输出文件 &quot;%1&quot; 就是输入的图片 &quot;%2&quot;, 不能覆盖. 请另选输出文件名.</source>
        <translation>The output file &quot;%1&quot; is the input picture &quot;%2&quot; and cannot be overwritten. Please choose another output file name.</translation>
    </message>
    <message>
        <source>图片文件 &quot;%1&quot; 已损坏: 数据提前结束, 未处理. (加 --allow-damaged 仍可写出)</source>
        <translation>The picture file &quot;%1&quot; is damaged: its data ends early; not processed. (Add --allow-damaged to write it anyway.)</translation>
    </message>
    <message>
        <source>无法解码图片文件 &quot;%1&quot; (支持 JPEG, PNG, BMP, WebP, TIFF, HEIC)</source>
        <translation>Cannot decode the picture file &quot;%1&quot; (supported: JPEG, PNG, BMP, WebP, TIFF, HEIC)</translation>
    </message>
    <message>
        <source>图片 &quot;%1&quot; 上有标签超出图片范围 (%2), 按 --clip skip 未写出.</source>
        <translation>Labels extend beyond the picture &quot;%1&quot; (%2); not written, as --clip skip asks.</translation>
    </message>
    <message>
        <source>警告: 图片 &quot;%1&quot; 上有标签超出图片范围 (%2)</source>
        <translation>Warning: labels extend beyond the picture &quot;%1&quot; (%2)</translation>
    </message>
    <message>
        <source>无法保存图像文件: %1</source>
        <translation>Cannot save the image file: %1</translation>
    </message>
    <message>
        <source>未能无损保留, 已按常规方式处理: %1: %2</source>
        <translation>Could not keep the original losslessly, processed the usual way: %1: %2</translation>
    </message>
    <message>
        <source>无法编码图像: %1</source>
        <translation>Cannot encode the image: %1</translation>
    </message>
</context>
<context>
    <name>ColorNames</name>
    <message>
        <source>黑色</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>褐红</source>
        <translation>Maroon</translation>
    </message>
    <message>
        <source>绿色</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>橄榄</source>
        <translation>Olive</translation>
    </message>
    <message>
        <source>深蓝</source>
        <translation>Navy</translation>
    </message>
    <message>
        <source>紫色</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>蓝绿</source>
        <translation>Teal</translation>
    </message>
    <message>
        <source>灰色</source>
        <translation>Gray</translation>
    </message>
    <message>
        <source>银色</source>
        <translation>Silver</translation>
    </message>
    <message>
        <source>红色</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>酸橙</source>
        <translation>Lime</translation>
    </message>
    <message>
        <source>黄色</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>蓝色</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>紫红</source>
        <translation>Fuchsia</translation>
    </message>
    <message>
        <source>浅绿</source>
        <translation>Aqua</translation>
    </message>
    <message>
        <source>白色</source>
        <translation>White</translation>
    </message>
    <message>
        <source>窗口文字</source>
        <translation>Window Text</translation>
    </message>
    <message>
        <source>窗口</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>按钮文字</source>
        <translation>Button Text</translation>
    </message>
    <message>
        <source>按钮</source>
        <translation>Button</translation>
    </message>
    <message>
        <source>高亮</source>
        <translation>Highlight</translation>
    </message>
    <message>
        <source>高亮文字</source>
        <translation>Highlighted Text</translation>
    </message>
    <message>
        <source>链接</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>提示文字</source>
        <translation>Tooltip Text</translation>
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
    <name>FileErrors</name>
    <message>
        <source>磁盘空间不足</source>
        <translation>not enough disk space</translation>
    </message>
    <message>
        <source>没有写入权限</source>
        <translation>no write permission</translation>
    </message>
    <message>
        <source>文件系统是只读的</source>
        <translation>the file system is read-only</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <source>输出路径不是文件夹</source>
        <translation>the output path is not a folder</translation>
    </message>
    <message>
        <source>文件名过长</source>
        <translation>the file name is too long</translation>
    </message>
    <message>
        <source>设备读写错误</source>
        <translation>device input/output error</translation>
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
    <name>HeifReader</name>
    <message>
        <source>HEIF 图片无法解码：%1</source>
        <translation>Cannot decode the HEIF picture: %1</translation>
    </message>
    <message>
        <source>HEIF 图片尺寸超出限制：%1×%2</source>
        <translation>The HEIF picture is larger than allowed: %1×%2</translation>
    </message>
    <message>
        <source>HEIF 图片无法解码：没有像素数据</source>
        <translation>Cannot decode the HEIF picture: no pixel data</translation>
    </message>
    <message>
        <source>HEIF 图片无法解码：内存不足</source>
        <translation>Cannot decode the HEIF picture: out of memory</translation>
    </message>
</context>
<context>
    <name>ImageError</name>
    <message>
        <source>内存不足,无法处理图像.</source>
        <translation>Not enough memory to process the image.</translation>
    </message>
    <message>
        <source>无法读取图像.</source>
        <translation>Cannot read the image.</translation>
    </message>
    <message>
        <source>无法编码图像.</source>
        <translation>Cannot encode the image.</translation>
    </message>
    <message>
        <source>无法保存图像文件: %1 (%2)</source>
        <translation>Cannot save the image file: %1 (%2)</translation>
    </message>
    <message>
        <source>图像过大,无法处理. 宽: %1 高: %2</source>
        <translation>The image is too large to process. Width: %1 Height: %2</translation>
    </message>
    <message>
        <source>无法打开文件: %1</source>
        <translation>Cannot open the file: %1</translation>
    </message>
    <message>
        <source>无法读取文件: %1</source>
        <translation>Cannot read the file: %1</translation>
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
    <name>LosslessJpeg</name>
    <message>
        <source>原图不是 JPEG</source>
        <translation>the original is not a JPEG</translation>
    </message>
    <message>
        <source>原图无法按 JPEG 读取</source>
        <translation>the original cannot be read as a JPEG</translation>
    </message>
    <message>
        <source>原图的颜色模式不支持无损模式</source>
        <translation>the original&apos;s colour mode does not allow lossless mode</translation>
    </message>
    <message>
        <source>需要缩放</source>
        <translation>it must be resized</translation>
    </message>
    <message>
        <source>设置了图片不透明度</source>
        <translation>a picture opacity is set</translation>
    </message>
    <message>
        <source>拍摄方向无法无损保留</source>
        <translation>the camera orientation cannot be kept losslessly</translation>
    </message>
    <message>
        <source>合成图与原图尺寸不符</source>
        <translation>the composed picture does not match the size of the original</translation>
    </message>
    <message>
        <source>JPEG 编码失败</source>
        <translation>JPEG encoding failed</translation>
    </message>
</context>
<context>
    <name>PictureMetadata</name>
    <message>
        <source>元数据有误，无法读取的部分已丢弃：%1</source>
        <translation>The metadata has errors; the unreadable part was dropped: %1</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <extracomment>What was lost, then the metadata library&apos;s own reason (in English).</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>元数据无法读取，已丢弃</source>
        <translation>The metadata cannot be read and was dropped</translation>
    </message>
    <message>
        <source>EXIF 元数据无法读取，已丢弃</source>
        <translation>The EXIF metadata cannot be read and was dropped</translation>
    </message>
    <message>
        <source>XMP 元数据无法读取，已丢弃</source>
        <translation>The XMP metadata cannot be read and was dropped</translation>
    </message>
    <message>
        <source>此格式不能保存 IPTC 元数据，已丢弃</source>
        <translation>This format cannot hold IPTC metadata; it was dropped</translation>
    </message>
    <message>
        <source>元数据无法写入，图片已不带元数据保存</source>
        <translation>The metadata cannot be written; the picture was saved without metadata</translation>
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
        <translation>Create a base image before adding text.</translation>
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
    <name>moyin::TAddTextForm</name>
    <message>
        <source>添加文本</source>
        <translation>Add Text</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>文本样式</source>
        <translation>Text Style</translation>
    </message>
    <message>
        <source>字体: </source>
        <translation>Font: </translation>
    </message>
    <message>
        <source>大小:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>颜色: </source>
        <translation>Color: </translation>
    </message>
    <message>
        <source>字体样式</source>
        <translation>Font Style</translation>
    </message>
    <message>
        <source>粗体</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>斜体</source>
        <translation>Italic</translation>
    </message>
    <message>
        <source>删去线</source>
        <translation>Strike</translation>
    </message>
    <message>
        <source>下划线</source>
        <translation>Underline</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>效果 &gt;&gt;</source>
        <translation>Effects &gt;&gt;</translation>
    </message>
    <message>
        <source>效果</source>
        <translation>Effects</translation>
    </message>
    <message>
        <source>不透明度:</source>
        <translation>Opacity:</translation>
    </message>
    <message>
        <source>旋转:</source>
        <translation>Rotation:</translation>
    </message>
    <message>
        <source>描边:</source>
        <translation>Outline:</translation>
    </message>
    <message>
        <source>阴影</source>
        <translation>Shadow</translation>
    </message>
    <message>
        <source>模糊:</source>
        <translation>Blur:</translation>
    </message>
    <message>
        <source>阴影颜色:</source>
        <translation>Shadow color:</translation>
    </message>
    <message>
        <source>效果 &lt;&lt;</source>
        <translation>Effects &lt;&lt;</translation>
    </message>
    <message>
        <source>编辑文本</source>
        <translation>Edit Text</translation>
    </message>
    <message>
        <source>未创建底图无法添加.</source>
        <translation>Create a base image before adding text.</translation>
    </message>
</context>
<context>
    <name>moyin::TBatchDrawImageForm</name>
    <message>
        <source>批量处理</source>
        <translation>Batch Processing</translation>
    </message>
    <message>
        <source>图像文件夹: </source>
        <translation>Image folder: </translation>
    </message>
    <message>
        <source>输出路径: </source>
        <translation>Output path: </translation>
    </message>
    <message>
        <source>包括子文件夹</source>
        <translation>Include subfolders</translation>
    </message>
    <message>
        <source>保存到文件夹</source>
        <translation>Save to folder</translation>
    </message>
    <message>
        <source>保存到ZIP</source>
        <translation>Save to ZIP</translation>
    </message>
    <message>
        <source>Zip包括文件夹</source>
        <translation>Folders in ZIP</translation>
    </message>
    <message>
        <source>使用标签布局文件</source>
        <translation>Use label layout file</translation>
    </message>
    <message>
        <source>不选时使用工作区中的标签</source>
        <translation>When unchecked, the labels of the workspace are used</translation>
    </message>
    <message>
        <source>底图选项</source>
        <translation>Base Image Options</translation>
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
        <source>等比缩放到宽长以内</source>
        <translation>Fit within width and height</translation>
    </message>
    <message>
        <source>等比缩放到长边</source>
        <translation>Scale to long side</translation>
    </message>
    <message>
        <source>允许放大</source>
        <translation>Allow enlarging</translation>
    </message>
    <message>
        <source>小于目标大小的图像也放大; 否则保持原大小</source>
        <translation>Images smaller than the target size are enlarged too; otherwise they keep their size</translation>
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
        <source>长边: </source>
        <translation>Long side: </translation>
    </message>
    <message>
        <source>透明度: </source>
        <translation>Opacity: </translation>
    </message>
    <message>
        <source>灰度</source>
        <translation>Grayscale</translation>
    </message>
    <message>
        <source>底图灰度</source>
        <translation>Gray base image</translation>
    </message>
    <message>
        <source>成品图灰度</source>
        <translation>Gray result</translation>
    </message>
    <message>
        <source>照片选项</source>
        <translation>Photo Options</translation>
    </message>
    <message>
        <source>按拍摄方向摆正图像</source>
        <translation>Turn images upright as shot</translation>
    </message>
    <message>
        <source>按照片 EXIF 中记录的方向旋转, 与看图软件显示的一致</source>
        <translation>Rotates by the orientation recorded in the photo&apos;s EXIF data, as image viewers show it</translation>
    </message>
    <message>
        <source>与原图相同</source>
        <translation>Same as original</translation>
    </message>
    <message>
        <source>JPEG 和 WebP 的质量 (1-100); WebP 为 100 时无损</source>
        <translation>Quality of JPEG and WebP (1-100); WebP at 100 is lossless</translation>
    </message>
    <message>
        <source>全部保留</source>
        <translation>Keep all</translation>
    </message>
    <message>
        <source>去除位置信息 (GPS)</source>
        <translation>Remove location (GPS)</translation>
    </message>
    <message>
        <source>全部去除</source>
        <translation>Remove all</translation>
    </message>
    <message>
        <source>拍摄信息, 版权, 作者等; 颜色配置文件总是保留</source>
        <translation>Shooting information, copyright, author and so on; the color profile is always kept</translation>
    </message>
    <message>
        <source>处理所有支持的格式</source>
        <translation>Process all supported formats</translation>
    </message>
    <message>
        <source>除 .jpg, .png, .bmp 外, 也处理 .jpeg, .jpe, .webp, .tif, .tiff, .heic 和 .heif 文件</source>
        <translation>Besides .jpg, .png and .bmp, also process .jpeg, .jpe, .webp, .tif, .tiff, .heic and .heif files</translation>
    </message>
    <message>
        <source>JPEG 质量: </source>
        <translation>JPEG quality: </translation>
    </message>
    <message>
        <source>元数据: </source>
        <translation>Metadata: </translation>
    </message>
    <message>
        <source>JPEG 无损保留标签以外的部分</source>
        <translation>Keep JPEG lossless outside the labels</translation>
    </message>
    <message>
        <source>图像类型: </source>
        <translation>Image type: </translation>
    </message>
    <message>
        <source>损坏的图片也输出</source>
        <translation>Write damaged pictures too</translation>
    </message>
    <message>
        <source>数据不完整的图片也照常输出, 缺失的部分为灰色</source>
        <translation>Pictures with incomplete data are written as usual; the missing part is gray</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>执行前查看每个图像加上标签后的样子</source>
        <translation>See how each image looks with the labels before running</translation>
    </message>
    <message>
        <source>执行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>保存报告</source>
        <translation>Save Report</translation>
    </message>
    <message>
        <source>无法保存报告.</source>
        <translation>Cannot save the report.</translation>
    </message>
    <message>
        <source>( 标签布局文件 )</source>
        <translation>( Label Layout Files )</translation>
    </message>
    <message>
        <source>透明度: %1</source>
        <translation>Opacity: %1</translation>
    </message>
    <message>
        <source>未确定需处理的图像文件夹.</source>
        <translation>No image folder to process has been chosen.</translation>
    </message>
    <message>
        <source>未选择保存的文件夹.</source>
        <translation>No folder to save to has been chosen.</translation>
    </message>
    <message>
        <source>保存到的压缩文件路径不正确.</source>
        <translation>The path of the archive to save to is not valid.</translation>
    </message>
    <message>
        <source>未选择标签布局文件.</source>
        <translation>No label layout file has been chosen.</translation>
    </message>
    <message>
        <source>无法使用标签布局文件: %1</source>
        <translation>Cannot use the label layout file: %1</translation>
    </message>
    <message>
        <source>图像库中没有编号 %1 的图像, 该图像标签不会画出.</source>
        <translation>The image library has no image numbered %1; those image labels will not be drawn.</translation>
    </message>
    <message>
        <source>JPEG 原图输出为 JPEG 时, 只重新编码标签所在的小块, 其余部分与原图完全相同 (成品图灰度时取原图的亮度); 缩放, 底图灰度, 不透明度, 去除元数据或平铺标签时按常规方式处理</source>
        <translation>When a JPEG original is saved as JPEG, only the small blocks under the labels are encoded again and the rest stays identical to the original (a gray result takes the original&apos;s luma); resizing, a gray base image, opacity, removing metadata or tiled labels are processed the usual way</translation>
    </message>
    <message>
        <source>标签超出图片时不输出</source>
        <translation>Skip pictures with clipped labels</translation>
    </message>
    <message>
        <source>有标签部分落在图片以外时不写出该图片, 结束时列出; 不选时照常写出并列出</source>
        <translation>A picture with a label partly outside it is not written and is listed at the end; when unchecked it is written as usual and listed</translation>
    </message>
</context>
<context>
    <name>moyin::TBatchPathBar</name>
    <message>
        <source>需处理</source>
        <translation>To process</translation>
    </message>
    <message>
        <source>已处理</source>
        <translation>Processed</translation>
    </message>
</context>
<context>
    <name>moyin::TBatchPreview</name>
    <message>
        <source>有标签超出图片范围: %1</source>
        <translation>Labels extend beyond the picture: %1</translation>
    </message>
</context>
<context>
    <name>moyin::TBatchPreviewDialog</name>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>共 %1 个图像, 已显示 %2 个.</source>
        <translation>Images: %1, shown: %2.</translation>
    </message>
    <message>
        <source>其中 %1 个有标签超出图片范围 (红框标出).</source>
        <translation>With labels beyond the picture (framed in red): %1.</translation>
    </message>
    <message>
        <source>双击查看原大小.</source>
        <translation>Double-click to view at full size.</translation>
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
    <name>moyin::TFontColorEdit</name>
    <message>
        <source>默认颜色</source>
        <translation>Default Color</translation>
    </message>
    <message>
        <source>标准颜色</source>
        <translation>Standard Colors</translation>
    </message>
    <message>
        <source>系统颜色</source>
        <translation>System Colors</translation>
    </message>
    <message>
        <source>自定义颜色...</source>
        <translation>Custom Color...</translation>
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
    <name>moyin::TMainForm</name>
    <message>
        <source>墨印工坊  V: %1</source>
        <translation>Moyin  V: %1</translation>
    </message>
    <message>
        <source>抓取底图</source>
        <translation>Capture Base Image</translation>
    </message>
    <message>
        <source>关于.</source>
        <translation>About</translation>
    </message>
    <message>
        <source>软件: 墨印工坊</source>
        <translation>Program: Moyin</translation>
    </message>
    <message>
        <source>版本: %1</source>
        <translation>Version: %1</translation>
    </message>
    <message>
        <source>为图片添加文字与图像水印,</source>
        <translation>Adds text and image watermarks to pictures,</translation>
    </message>
    <message>
        <source>可单张处理, 也可批量处理整个文件夹.</source>
        <translation>one at a time or a whole folder in a batch.</translation>
    </message>
    <message>
        <source>访问主页</source>
        <translation>Visit Home Page</translation>
    </message>
    <message>
        <source>打开一张图像作为底图.</source>
        <translation>Open an image as the base image.</translation>
    </message>
    <message>
        <source>建立一个底图图像.</source>
        <translation>Create a new base image.</translation>
    </message>
    <message>
        <source>抓取一个底图图像.</source>
        <translation>Capture a base image from the screen.</translation>
    </message>
    <message>
        <source>添加一个文字标签.</source>
        <translation>Add a text label.</translation>
    </message>
    <message>
        <source>添加一个图像标签.</source>
        <translation>Add an image label.</translation>
    </message>
    <message>
        <source>绘制保存图像.</source>
        <translation>Draw and save the image.</translation>
    </message>
    <message>
        <source>批量绘制处理图像.</source>
        <translation>Draw watermarks on many images in a batch.</translation>
    </message>
    <message>
        <source>关于本软件.</source>
        <translation>About this program.</translation>
    </message>
    <message>
        <source>主页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>图像</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>长</source>
        <extracomment>Path bar caption before the picture&apos;s height</extracomment>
        <translation>Height</translation>
    </message>
    <message>
        <source>宽</source>
        <extracomment>Path bar caption before the picture&apos;s width</extracomment>
        <translation>Width</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>加载新底图</source>
        <translation>Load New Base Image</translation>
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
        <source>底图灰度</source>
        <translation>Grayscale Base Image</translation>
    </message>
    <message>
        <source>应用到底图</source>
        <translation>Apply to Base Image</translation>
    </message>
    <message>
        <source>另存为底图</source>
        <translation>Save Image As</translation>
    </message>
    <message>
        <source>撤销全部文字标签</source>
        <translation>Clear All Text Labels</translation>
    </message>
    <message>
        <source>撤销全部图像标签</source>
        <translation>Clear All Image Labels</translation>
    </message>
    <message>
        <source>撤销全部</source>
        <translation>Clear All</translation>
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
        <source>颜色</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>字体样式</source>
        <translation>Font Style</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>粗体</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>斜体</source>
        <translation>Italic</translation>
    </message>
    <message>
        <source>下划线</source>
        <translation>Underline</translation>
    </message>
    <message>
        <source>删去线</source>
        <translation>Strikeout</translation>
    </message>
    <message>
        <source>更改文本</source>
        <translation>Change Text</translation>
    </message>
    <message>
        <source>编辑器</source>
        <translation>Editor</translation>
    </message>
    <message>
        <source>移动标签</source>
        <translation>Move Label</translation>
    </message>
    <message>
        <source>添加图像标签</source>
        <translation>Add Image Label</translation>
    </message>
    <message>
        <source>添加文字标签</source>
        <translation>Add Text Label</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>文字: </source>
        <translation>Text: </translation>
    </message>
    <message>
        <source>图像: </source>
        <translation>Image: </translation>
    </message>
    <message>
        <source>打开底图</source>
        <translation>Open Base Image</translation>
    </message>
    <message>
        <source>建立底图</source>
        <translation>New Base Image</translation>
    </message>
    <message>
        <source>无可保存图像.</source>
        <translation>There is no image to save.</translation>
    </message>
    <message>
        <source>%1 已存在.<byte value="xd"/>
确定替换?</source>
        <translation>%1 already exists.</translation>
    </message>
    <message>
        <source>已保存: %1</source>
        <translation>Saved: %1</translation>
    </message>
    <message>
        <source>未加载底图.</source>
        <translation>No base image is loaded.</translation>
    </message>
    <message>
        <source>已灰度,是否保存结果?</source>
        <translation>The image is now grayscale. Save the result?</translation>
    </message>
    <message>
        <source>更改颜色</source>
        <translation>Change Color</translation>
    </message>
    <message>
        <source>输入新的文本: </source>
        <translation>Enter the new text: </translation>
    </message>
    <message>
        <source>请输入..</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>编辑文字标签</source>
        <translation>Edit Text Label</translation>
    </message>
    <message>
        <source>更改字体样式</source>
        <translation>Change Font Style</translation>
    </message>
    <message>
        <source>更改字体大小</source>
        <translation>Change Font Size</translation>
    </message>
    <message>
        <source>原图大小</source>
        <translation>Original Size</translation>
    </message>
    <message>
        <source>自定义大小...</source>
        <translation>Custom Size...</translation>
    </message>
    <message>
        <source>输入新的宽度(按比例): </source>
        <translation>Enter the new width (height follows proportionally): </translation>
    </message>
    <message>
        <source>图像标签大小设置错误.</source>
        <translation>The image label size is not valid.</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>原始大小</source>
        <translation>Actual Size</translation>
    </message>
    <message>
        <source>适合窗口</source>
        <translation>Fit to Window</translation>
    </message>
    <message>
        <source>锚点</source>
        <translation>Anchor</translation>
    </message>
    <message>
        <source>随图片缩放</source>
        <translation>Scale with Picture</translation>
    </message>
    <message>
        <source>不透明度...</source>
        <translation>Opacity...</translation>
    </message>
    <message>
        <source>旋转...</source>
        <translation>Rotation...</translation>
    </message>
    <message>
        <source>平铺...</source>
        <translation>Tile...</translation>
    </message>
    <message>
        <source>输入不透明度 (1-100): </source>
        <translation>Enter the opacity (1-100): </translation>
    </message>
    <message>
        <source>不透明度设置错误.</source>
        <translation>The opacity is not valid.</translation>
    </message>
    <message>
        <source>输入旋转角度 (-180 到 180, 顺时针): </source>
        <translation>Enter the rotation angle (-180 to 180, clockwise): </translation>
    </message>
    <message>
        <source>旋转角度设置错误.</source>
        <translation>The rotation angle is not valid.</translation>
    </message>
    <message>
        <source>输入平铺的横向与纵向间距, 错行时加 &quot;,1&quot; (如 40,30,1); 留空不平铺: </source>
        <translation>Enter the horizontal and vertical gaps between tiles, add &quot;,1&quot; to stagger the rows (e.g. 40,30,1); leave empty for no tiling: </translation>
    </message>
    <message>
        <source>平铺设置错误.</source>
        <translation>The tiling is not valid.</translation>
    </message>
    <message>
        <source>更改标签样式</source>
        <translation>Change Label Style</translation>
    </message>
    <message>
        <source>竖图布局</source>
        <translation>Portrait Layout</translation>
    </message>
    <message>
        <source>横图布局</source>
        <translation>Landscape Layout</translation>
    </message>
    <message>
        <source>保存标签布局...</source>
        <translation>Save Label Layout...</translation>
    </message>
    <message>
        <source>载入标签布局...</source>
        <translation>Load Label Layout...</translation>
    </message>
    <message>
        <source>保存标签布局</source>
        <translation>Save Label Layout</translation>
    </message>
    <message>
        <source>载入标签布局</source>
        <translation>Load Label Layout</translation>
    </message>
    <message>
        <source>无法载入标签布局: %1%2</source>
        <translation>Cannot load the label layout: %1%2</translation>
    </message>
    <message>
        <source>图像库中没有以下图像, 这些图像标签未载入: %1</source>
        <translation>These images are not in the image library, so their image labels were not loaded: %1</translation>
    </message>
    <message>
        <source>更改锚点</source>
        <translation>Change Anchor</translation>
    </message>
    <message>
        <source>删除标签</source>
        <translation>Delete Label</translation>
    </message>
    <message>
        <source>更改图像标签大小</source>
        <translation>Resize Image Label</translation>
    </message>
    <message>
        <source>JPEG 保存选项</source>
        <translation>JPEG Saving</translation>
    </message>
    <message>
        <source>JPEG 原图无损保留标签以外的部分</source>
        <translation>Keep a JPEG Original Outside the Labels</translation>
    </message>
    <message>
        <source>JPEG 质量: %1...</source>
        <translation>JPEG Quality: %1...</translation>
    </message>
    <message>
        <source>输入 JPEG 质量 (1-100): </source>
        <translation>Enter the JPEG quality (1-100): </translation>
    </message>
    <message>
        <source>JPEG 质量设置错误.</source>
        <translation>The JPEG quality is not valid.</translation>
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
        <translation>Original Size</translation>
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
        <translation>Opacity: %1</translation>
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
    <name>moyin::TZoomBar</name>
    <message>
        <source>适合窗口</source>
        <translation>Fit to Window</translation>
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
